// Paths on Linux: '/' is the only separator, and a backslash is part of a name.
#include "tools/harness/path_form.h"

namespace quillmark::harness {

std::string platformPathForm(std::string path) {
  return path;
}

}  // namespace quillmark::harness
