// The simulated host's address space on Windows: VirtualAlloc. A 32-bit
// process has nothing above 4 GiB.
#include <windows.h>

#include <stdexcept>

#include "simulation/host_memory.h"

namespace quillmark::simulation {

void* mapBelow4GiB(std::size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::runtime_error("simulated host: cannot allocate its arena");
  return p;
}

std::byte* mapPageAt(std::uintptr_t address) {
  void* p = VirtualAlloc(reinterpret_cast<void*>(address), kPageSize, MEM_RESERVE | MEM_COMMIT,
                         PAGE_EXECUTE_READWRITE);
  if (p != reinterpret_cast<void*>(address)) {
    throw std::runtime_error("simulated host: cannot map the host routine entry points");
  }
  return static_cast<std::byte*>(p);
}

}  // namespace quillmark::simulation
