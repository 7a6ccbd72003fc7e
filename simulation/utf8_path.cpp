// Paths in UTF-8, through the standard library's char8_t conversions.
#include "simulation/utf8_path.h"

namespace quillmark::simulation {

std::filesystem::path pathFromUtf8(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace quillmark::simulation
