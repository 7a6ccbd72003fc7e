// The host's current directory for a run: the one named by --run-in, kept
// afterwards, or a fresh temporary one, removed afterwards; and the record
// file in it, which the plug-in resolves against it. The author's files in it
// are theirs: only the record file this run wrote is ever removed, and a
// folder only when it is the record file's folder, empty once that is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "simulation/temp_directory.h"

namespace quillmark::harness {

// A file that --record-out names, checked before anything runs.
struct RecordOut {
  std::string name;            // as the author gave it, for messages
  std::filesystem::path path;  // absolute
};

// Throws PathError when name is a directory or lies in a folder that does not
// exist.
RecordOut checkRecordOut(const std::string& name);

class HostDirectory {
 public:
  // Made current until destroyed. runIn: the folder to use, created if needed.
  // Throws PathError, before anything is made, when runIn is a file or already
  // holds a record file (the plug-in would empty it).
  explicit HostDirectory(const std::optional<std::string>& runIn);

  // Before each script: only this script's record file is shown, not the one
  // of the script before it; and the plug-in folder is there, as in a host's
  // install (a script can take it away).
  void prepareForScript() const;

  // Copies the record file, if there is one, to out; else leaves out as it
  // was. Answers whether there was one.
  bool keepRecordFile(const RecordOut& out) const;

 private:
  std::unique_ptr<simulation::TempDirectory> temporary_;
};

// The script's 'folder present' and 'folder missing': the record file's
// folder made, or the record file and then its folder removed. Answers why it
// cannot be done, in plain words, and then changes nothing; a folder that
// holds anything besides the record file is not removed.
std::optional<std::string> makeRecordFolder();
std::optional<std::string> removeRecordFolder();

}  // namespace quillmark::harness
