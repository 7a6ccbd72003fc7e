// The host's current directory for a run: the one named by --run-in, kept
// afterwards, or a fresh temporary one, removed afterwards; and the record
// file in it, which the plug-in resolves against it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "simulation/temp_directory.h"

namespace quillmark::host {

class HostDirectory {
 public:
  // Made current until destroyed. runIn: the folder to use, created if needed.
  explicit HostDirectory(const std::optional<std::string>& runIn);

  // Before each script: only this script's record file is shown, not one an
  // earlier run left here; and the plug-in folder is there, as in a host's
  // install (a script can take it away).
  void prepareForScript() const;

  // Copies the record file, if there is one, to path (absolute or relative to
  // the directory the harness was started in).
  void keepRecordFile(const std::filesystem::path& path) const;

 private:
  std::unique_ptr<simulation::TempDirectory> temporary_;
};

}  // namespace quillmark::host
