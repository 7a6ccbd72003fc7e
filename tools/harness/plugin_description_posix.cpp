// A plug-in's description on Linux: a shared object carries no version
// resource, so there is nothing to read.
#include "tools/harness/plugin_entry_points.h"

namespace quillmark::harness {

std::optional<std::string> pluginDescription(const std::string&) {
  return std::nullopt;
}

}  // namespace quillmark::harness
