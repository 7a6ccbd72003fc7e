// Counting heap allocations in the benchmark program. The program replaces the
// global operator new; a module it loads binds to the same replacement, so the
// count includes the plug-in's allocations.
#pragma once

#include <cstdint>

namespace quillmark::bench {

// operator new calls (every form) since the program started.
std::uint64_t allocationCount();

}  // namespace quillmark::bench
