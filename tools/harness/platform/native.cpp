// The platform layer's parts that Linux and Windows share, where the browser
// differs: a directory is the file system's own answer, and the format the
// command line asks for is the one output.
#include <filesystem>
#include <ostream>
#include <string_view>
#include <system_error>

#include "tools/harness/platform/platform.h"

namespace quillmark::harness {

bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::ostream* stepsBesideTranscript() {
  return nullptr;
}

void endStepsBesideTranscript(std::string_view) {}

}  // namespace quillmark::harness
