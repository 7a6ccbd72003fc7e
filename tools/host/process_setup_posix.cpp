// The harness's process on Linux: the streams are binary and arguments are
// bytes already.
#include "tools/host/process_setup.h"

namespace quillmark::host {

void setUpStandardStreams() {}

void restoreStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quillmark::host
