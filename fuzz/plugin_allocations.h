// The plug-in's allocations inside the callbacks, made to fail as the fuzz
// input asks. The allocation-failure target links plugin_allocations_counted.cpp,
// on the counting allocator; the sanitizer target, whose allocator reports a
// refused request rather than throwing, links plugin_allocations_never.cpp,
// where none fails.
#pragma once

#include <cstdint>

namespace quillmark::fuzz {

// While one lives, the allocations made outside the simulated host's routines
// are the plug-in's: counted, and refused when their number comes.
class InCallback {
 public:
  InCallback();
  ~InCallback();
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;
};

// Of the plug-in's allocations from now on, the first `skip` succeed and the
// `count` after them are refused. Replaces an earlier request.
void failPluginAllocations(std::uint32_t skip, std::uint32_t count);

// The plug-in's allocations refused since the program started.
std::uint64_t refusedPluginAllocations();

}  // namespace quillmark::fuzz
