// The harness's process on Linux: the streams are binary and arguments are
// bytes already.
#include "tools/harness/process_setup.h"

#include <system_error>

namespace quillmark::harness {

void setUpStandardStreams() {}

void restoreStandardStreams() {}

std::filesystem::path harnessExecutable() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quillmark::harness
