// 32-bit host addresses. The pointer fields inside the host's structures hold them on
// every build, so the structures keep their 32-bit layout on a 64-bit build too;
// a host on a 64-bit platform keeps what they point at below 4 GiB. This is the
// one place where such an address and a pointer are converted into each other.
#pragma once

#include <cstdint>

namespace quillmark {

using HostAddress = std::uint32_t;

template <typename T>
T* hostPointer(HostAddress address) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// REQUIRES: p lies below 4 GiB (always so on a 32-bit build).
inline HostAddress hostAddressOf(const void* p) {
  return static_cast<HostAddress>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace quillmark
