// The simulated host's address space on Linux: mmap.
#include <sys/mman.h>

#include <stdexcept>

#include "simulation/host_memory.h"

namespace quillmark::simulation {

void* mapBelow4GiB(std::size_t bytes) {
  // MAP_32BIT places the mapping within the low 2 GiB on x86-64, and MAP_NORESERVE reserves no
  // swap, so a large arena costs little until its pages are touched.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("simulated host: cannot map its arena below 4 GiB");
  return p;
}

std::byte* mapPageAt(std::uintptr_t address) {
  void* p = mmap(reinterpret_cast<void*>(address), kPageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // MAP_FIXED_NOREPLACE refuses an address already mapped, and a kernel that ignores the flag may
  // map elsewhere; both cases end in this check.
  if (p != reinterpret_cast<void*>(address)) {
    throw std::runtime_error("simulated host: cannot map the host routine entry points");
  }
  return static_cast<std::byte*>(p);
}

}  // namespace quillmark::simulation
