// The plug-in's allocations refused through the counting allocator, which
// replaces operator new for the whole program.
#include <algorithm>

#include "plugin_allocations.h"
#include "simulation/counting_allocator.h"
#include "simulation/simulated_host.h"

namespace quillmark::fuzz {
namespace {

bool inCallback = false;
// The counted numbers of the allocations refused: first to last, none when first is 0.
std::uint64_t first = 0;
std::uint64_t last = 0;
// Refused under requests before the current one.
std::uint64_t refusedEarlier = 0;

bool countsAllocation() {
  return inCallback && !simulation::SimulatedHost::instance().inRoutine();
}

std::uint64_t refusedUnderCurrent() {
  const std::uint64_t counted = simulation::allocationCount();
  if (first == 0 || counted < first) return 0;
  return std::min(counted, last) - first + 1;
}

}  // namespace

InCallback::InCallback() {
  inCallback = true;
}

InCallback::~InCallback() {
  inCallback = false;
}

void failPluginAllocations(std::uint32_t skip, std::uint32_t count) {
  // From the first request on, only the plug-in's allocations count.
  simulation::setAllocationFilter(countsAllocation);
  refusedEarlier += refusedUnderCurrent();
  first = 0;
  if (count != 0) {
    first = simulation::allocationCount() + skip + 1;
    last = first + count - 1;
  }
  simulation::failAllocations(first, first == 0 ? 0 : last);
}

std::uint64_t refusedPluginAllocations() {
  return refusedEarlier + refusedUnderCurrent();
}

}  // namespace quillmark::fuzz
