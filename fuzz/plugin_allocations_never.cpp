// No allocation of the plug-in is refused: the sanitizer target's choice.
#include "plugin_allocations.h"

namespace quillmark::fuzz {

InCallback::InCallback() = default;
InCallback::~InCallback() = default;

void failPluginAllocations(std::uint32_t, std::uint32_t) {}

std::uint64_t refusedPluginAllocations() {
  return 0;
}

}  // namespace quillmark::fuzz
