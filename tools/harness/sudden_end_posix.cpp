// Removing at once on Linux: unlink and rmdir, both safe in a signal handler.
#include <unistd.h>

#include "tools/harness/sudden_end_platform.h"

namespace quillmark::harness {

void removeAtOnce(const char* path) {
  if (unlink(path) != 0) rmdir(path);
}

}  // namespace quillmark::harness
