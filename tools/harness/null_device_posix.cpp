// The null device on Linux and the browser's file system.
#include "tools/harness/null_device.h"

namespace quillmark::harness {

const char* const kNullDevice = "/dev/null";

}  // namespace quillmark::harness
