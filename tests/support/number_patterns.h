// The 8-byte patterns a host may hand over as a comment's number, with what
// each truncates to, and one round of callbacks that passes a pattern through
// every number a comment command reads. Shared by the native test that traps
// floating-point exceptions and the Windows test that checks the host's
// floating-point environment.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "simulation/loaded_plugin.h"

namespace quillmark::tests {

struct NumberPattern {
  const char* name;
  std::uint64_t bits;  // the IEEE double's bytes, never loaded as a double
  std::int32_t truncated;
};

std::span<const NumberPattern> numberPatterns();

// What one round leaves in a line: the text appended by
// "quillmark_append_number" and the value "quillmark_add_param" queued for
// parameter 1.
struct PatternOutcome {
  std::string text;
  std::int32_t firstParameter;
};

// Runs the pattern through "quillmark_append_number", both forms of
// "quillmark_add_param" (as value and as index) and "quillmark_set_index",
// then overwrites a line; afterEachCall runs right after every callback, with
// the callback's name. REQUIRES: a fresh simulated host for the line, a loaded
// plug-in with nothing pending.
PatternOutcome runPatternRound(const simulation::LoadedPlugin& plugin, const NumberPattern& pattern,
                               const std::function<void(const char*)>& afterEachCall);

}  // namespace quillmark::tests
