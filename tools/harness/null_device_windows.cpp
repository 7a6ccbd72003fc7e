// The null device on Windows.
#include "tools/harness/null_device.h"

namespace quillmark::harness {

const char* const kNullDevice = "NUL";

}  // namespace quillmark::harness
