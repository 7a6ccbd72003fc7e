// The next-command overwrite: once armed, the pending values are written into
// the next event command line whose code is not passed over.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/plugin_state.h"
#include "host/records.h"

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

// If armed and the line's code is not passed over: the pending text replaces
// the string parameter (when textPending), then the queued overrides are
// applied in order, then clearPending. An override whose index lies outside
// 1 to parameterCount is dropped. code and parameterCount never change.
void applyOverwrite(PluginState& state, ScriptLine& line);

}  // namespace quillmark
