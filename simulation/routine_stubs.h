// The jump stubs at the host routines' entry points: a few bytes of machine
// code that lead a call from the plug-in to the simulated host's routines, so
// the plug-in's real call path runs. One implementation per architecture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace quillmark::simulation {

// Writes both stubs into the page that holds the entry points.
// REQUIRES: page is mapped executable at kSimulatedReleaseStringEntry.
void installRoutineStubs(std::byte* page);

// Appends machine code bytes at `at`.
inline void putBytes(std::byte*& at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) *at++ = std::byte{b};
}

// Appends a little-endian immediate at `at`.
template <typename T>
void putValue(std::byte*& at, T value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

}  // namespace quillmark::simulation
