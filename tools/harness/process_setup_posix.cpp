// The harness's process on Linux: the streams are binary and arguments are
// bytes already.
#include "tools/harness/process_setup.h"

namespace quillmark::harness {

void setUpStandardStreams() {}

void restoreStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quillmark::harness
