// Paths on Windows: written with backslashes, as Explorer and cmd show them;
// the file APIs take either separator, so the path names the same file.
#include <algorithm>

#include "tools/harness/path_form.h"

namespace quillmark::harness {

std::string platformPathForm(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return path;
}

}  // namespace quillmark::harness
