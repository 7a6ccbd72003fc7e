// Setting up the host's directory and its record file.
#include "tools/host/host_directory.h"

#include <system_error>

#include "host/record_path.h"

namespace quillmark::host {

// With runIn, the folder and its parents are created and it becomes the process's current
// directory; without it, a TempDirectory is made and held for the object's lifetime.
HostDirectory::HostDirectory(const std::optional<std::string>& runIn) {
  if (runIn) {
    std::filesystem::create_directories(*runIn);
    std::filesystem::current_path(*runIn);
  } else {
    temporary_ = std::make_unique<simulation::TempDirectory>();
  }
}

void HostDirectory::prepareForScript() const {
  // remove does not throw when no record file is there. The folder is created again because a
  // folder step in an earlier script may have removed it.
  std::filesystem::remove(kRecordFilePath);
  std::filesystem::create_directories(kRecordFolder);
}

void HostDirectory::keepRecordFile(const std::filesystem::path& path) const {
  // The old copy goes first, so a run whose plug-in left no record file leaves no stale copy; the
  // error_code check means a missing record file throws nothing.
  std::filesystem::remove(path);
  std::error_code error;
  if (std::filesystem::is_regular_file(kRecordFilePath, error)) {
    std::filesystem::copy_file(kRecordFilePath, path);
  }
}

}  // namespace quillmark::host
