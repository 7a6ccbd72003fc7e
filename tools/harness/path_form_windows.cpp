// Paths on Windows: written with backslashes, as Explorer and cmd show them;
// the file APIs take either separator, so the path names the same file.
#include <algorithm>
#include <string_view>

#include "tools/harness/path_form.h"

namespace quillmark::harness {

std::string platformPathForm(std::string path) {
  std::ranges::replace(path, '/', '\\');
  // The long-path prefix: the C runtime's file calls, which the standard
  // library makes, take the path without it.
  constexpr std::string_view kLongPrefix = "\\\\?\\";
  constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";
  if (path.starts_with(kLongUncPrefix)) {
    path.replace(0, kLongUncPrefix.size(), "\\\\");
  } else if (path.starts_with(kLongPrefix)) {
    path.erase(0, kLongPrefix.size());
  }
  return path;
}

}  // namespace quillmark::harness
