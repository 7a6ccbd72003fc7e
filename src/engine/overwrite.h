// The next-command overwrite: once armed, the pending values are written into
// the next event command line whose code is not passed over. What an overwrite
// would do to a line is a plan, worked out before anything is written, so that
// the one who applies it and the one who only shows it follow the same rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "engine/plugin_state.h"
#include "host/structures.h"

namespace quillmark {

// Codes an armed overwrite passes over: the line is left alone and the
// overwrite stays armed for a later line.
inline constexpr std::array<std::int32_t, 9> passOverCodes{0,     10,    20141, 20713, 20722,
                                                           20732, 22011, 22210, 23311};

// Whether an armed overwrite passes over a line of this code.
inline bool isPassedOver(std::int32_t code) {
  return std::find(passOverCodes.begin(), passOverCodes.end(), code) != passOverCodes.end();
}

// Whether a queued override is written into a line with this many numeric
// parameters; one whose index lies outside 1 to parameterCount is dropped.
inline bool overrideLands(const ParamOverride& entry, std::int32_t parameterCount) {
  return entry.index >= 1 && entry.index <= parameterCount;
}

enum class OverwriteKind {
  notArmed,    // nothing happens, the line is left alone
  passedOver,  // the line is left alone and the overwrite stays armed
  applies,     // the pending values go into the line, then clearPending
};

// What an overwrite does to a line of a given code and parameter count.
struct OverwritePlan {
  OverwriteKind kind;
  // applies && textPending: the pending text replaces the string parameter,
  // before any override is written.
  bool writesText;
  // When it applies, every queued entry, in the order written, landing or
  // not; otherwise empty. A view of the state's queue: valid until the state
  // changes, so settleOverwrite() ends it.
  std::span<const ParamOverride> overrides;
  std::int32_t parameterCount;

  // Whether the entry is written into the line; otherwise it is dropped.
  bool lands(const ParamOverride& entry) const { return overrideLands(entry, parameterCount); }
};

// What applyOverwrite would do to a line of this code and parameter count.
// Changes nothing and allocates nothing.
OverwritePlan planOverwrite(const PluginState& state, std::int32_t code,
                            std::int32_t parameterCount);

// The change an overwrite that applies makes to the state: clearPending.
// REQUIRES: plan came from planOverwrite(state, ...) with no change to state
// since, and plan.kind == OverwriteKind::applies (a plan that does not apply
// changes nothing, so there is nothing to settle).
void settleOverwrite(const OverwritePlan& plan, PluginState& state);

// Plans the overwrite of the line, writes into it as the plan says and settles
// the state: if armed and the line's code is not passed over, the pending text
// replaces the string parameter (when textPending), then the queued overrides
// are applied in order, then clearPending. An override whose index lies
// outside 1 to parameterCount is dropped. code and parameterCount never change.
void applyOverwrite(PluginState& state, ScriptLine& line);

}  // namespace quillmark
