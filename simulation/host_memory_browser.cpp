// The simulated host's address space in the browser build: WebAssembly's
// 32-bit memory, where every address lies below 4 GiB.
#include <cstdlib>
#include <stdexcept>

#include "simulation/host_memory.h"

namespace quillmark::simulation {

void* mapBelow4GiB(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::runtime_error("simulated host: cannot allocate its arena");
  return p;
}

// WebAssembly code has no address to be called at, so no stub is ever written
// at the entry points (routine_stubs_browser.cpp): a page anywhere stands for
// theirs.
std::byte* mapPageAt(std::uintptr_t) {
  void* p = std::aligned_alloc(kPageSize, kPageSize);
  if (p == nullptr) throw std::runtime_error("simulated host: cannot allocate the entry points");
  return static_cast<std::byte*>(p);
}

}  // namespace quillmark::simulation
