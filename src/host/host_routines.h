// The host's own string routines, which the plug-in reaches at fixed entry
// points of the host's image and calls in the host's register convention:
// EAX = address of the field, EDX = address of the first byte, ECX = byte count.
// A 64-bit test host offers them as ordinary C functions instead.
#pragma once

#include <cstdint>

#include "host/host_address.h"

#if defined(__i386__)
#define QUILLMARK_HOST_CONVENTION __attribute__((regparm(3)))
#else
#define QUILLMARK_HOST_CONVENTION
#endif

namespace quillmark {

// Fixed when the plug-in is built for one build of the host. The build defines
// both as hex literals (0x00404A10), written by cmake/EntryPoints.cmake from the
// addresses it accepted, never as the text the builder typed.
inline constexpr std::uintptr_t kReleaseStringEntry = QUILLMARK_RELEASE_STRING_ENTRY;
inline constexpr std::uintptr_t kSetStringEntry = QUILLMARK_SET_STRING_ENTRY;

using ReleaseHostStringRoutine = void(QUILLMARK_HOST_CONVENTION*)(HostAddress* field);
using SetHostStringRoutine = void(QUILLMARK_HOST_CONVENTION*)(HostAddress* field, const char* bytes,
                                                              std::int32_t count);

// REQUIRES: *field is not null. Afterwards the field holds null.
void releaseHostString(HostAddress* field);

// REQUIRES: *field is null and count >= 1. Afterwards the field holds a new
// host string with the host's own copy of the count bytes.
void setHostString(HostAddress* field, const char* bytes, std::int32_t count);

}  // namespace quillmark
