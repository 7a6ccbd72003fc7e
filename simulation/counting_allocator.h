// A replacement of the global operator new and delete that counts allocations
// and can make a chosen range of them fail. A program that links
// counting_allocator.cpp gets the replacement; on Linux a module it loads binds
// to it as well, so the plug-in's allocations are counted too. Only the
// benchmarks and the out-of-memory test link it.
#pragma once

#include <cstdint>

namespace quillmark::simulation {

// Allocations counted since the program started (every form of operator new).
std::uint64_t allocationCount();

// Blocks handed out by operator new and not yet freed.
std::int64_t liveBlocks();

// From now on an allocation is counted (and may fail) only while counts()
// answers true; nullptr, the default, counts every allocation.
void setAllocationFilter(bool (*counts)());

// Counted allocations whose number, as allocationCount() gives it once counted,
// lies from `first` to `last` fail: operator new throws std::bad_alloc and its
// nothrow forms give nullptr. failAllocations(0, 0), the default, fails none.
void failAllocations(std::uint64_t first, std::uint64_t last);

}  // namespace quillmark::simulation
