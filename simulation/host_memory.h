// The simulated host's address space: memory below 4 GiB, where a 32-bit host
// keeps its strings and records, and a page at a fixed address for the entry
// points of its routines. One implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmark::simulation {

// Readable and writable memory below 4 GiB. Throws std::runtime_error when
// there is none.
void* mapBelow4GiB(std::size_t bytes);

// One readable, writable and executable page at exactly address. Throws
// std::runtime_error when the address is taken. (In the browser build, whose
// code cannot be called at an address, a page anywhere.)
// REQUIRES: address is a multiple of kPageSize.
std::byte* mapPageAt(std::uintptr_t address);

inline constexpr std::size_t kPageSize = 4096;

}  // namespace quillmark::simulation
