// The replacement operator new and delete behind counting_allocator.h.
#include "simulation/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Numbers the counted allocations: a counted allocation takes the value after its increment, so
// the first is number 1, and an allocation the filter leaves out neither takes a number nor can
// fail.
std::atomic<std::uint64_t> counted{0};
// Rises on each allocation that returns memory and falls on each release of a non-null pointer; it
// is signed so a release without a matching allocation shows as a negative count rather than
// wrapping.
std::atomic<std::int64_t> live{0};
// A plain pointer, not atomic: set it before other threads allocate.
bool (*filter)() = nullptr;
// failFirst of 0 turns failing off whatever failLast holds; failAllocations(3, 3) fails only the
// third counted allocation.
std::uint64_t failFirst = 0;
std::uint64_t failLast = 0;

// nullptr when the allocation is made to fail or memory runs out.
void* allocate(std::size_t size, std::size_t alignment) {
  // An allocation made to fail still uses up its number, so a later range counts it too.
  if (filter == nullptr || filter()) {
    const std::uint64_t number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (failFirst != 0 && number >= failFirst && number <= failLast) return nullptr;
  }
  // Zero is raised to 1 because malloc(0) may return nullptr, which would read as a failure; the
  // plain forms pass alignment 0 and so take malloc, while size 10 at alignment 64 asks
  // aligned_alloc for 64 bytes.
  if (size == 0) size = 1;
  // aligned_alloc wants a size that is a multiple of the alignment.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  // Only memory actually handed out counts as live, so injected and real failures leave the count
  // unchanged.
  if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  // Every throwing operator new ends here; the nothrow forms call allocate directly and pass its
  // nullptr on.
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  // Deleting nullptr changes no count.
  if (p == nullptr) return;
  live.fetch_sub(1, std::memory_order_relaxed);
  // free releases blocks from both malloc and aligned_alloc, which is why every delete form can
  // share this path.
  std::free(p);
}

}  // namespace

namespace quillmark::simulation {

// Relaxed loads give the count but order no other memory with it.
std::uint64_t allocationCount() {
  return counted.load(std::memory_order_relaxed);
}

std::int64_t liveBlocks() {
  return live.load(std::memory_order_relaxed);
}

// Applies from the next allocation; nullptr counts them all again.
void setAllocationFilter(bool (*counts)()) {
  filter = counts;
}

void failAllocations(std::uint64_t first, std::uint64_t last) {
  failFirst = first;
  failLast = last;
}

}  // namespace quillmark::simulation

void* operator new(std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

// Every delete form ignores its size and alignment and goes through release.
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
