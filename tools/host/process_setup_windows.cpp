// The harness's process on Windows: binary standard streams.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/host/process_setup.h"

namespace quillmark::host {

void setUpStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quillmark::host
