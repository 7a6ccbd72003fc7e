// The engine's overwrite plan and the recorder's next step, as the engine
// declares them; kept here only until the engine offers them itself.
#pragma once

#include <cstdint>
#include <span>

#include "engine/overwrite.h"
#include "engine/plugin_state.h"

namespace quillmark {

enum class OverwriteKind { notArmed, passedOver, applies };

struct OverwritePlan {
  OverwriteKind kind;
  bool writesText;
  std::span<const ParamOverride> overrides;  // in the order written
  std::int32_t parameterCount;
  bool lands(const ParamOverride& entry) const { return overrideLands(entry, parameterCount); }
};

inline OverwritePlan planOverwrite(const PluginState& state, std::int32_t code,
                                   std::int32_t parameterCount) {
  if (!state.overwriteArmed) return {OverwriteKind::notArmed, false, {}, parameterCount};
  if (isPassedOver(code)) return {OverwriteKind::passedOver, false, {}, parameterCount};
  return {OverwriteKind::applies, state.textPending, state.pendingParams, parameterCount};
}

inline void settleOverwrite(const OverwritePlan& plan, PluginState& state) {
  if (plan.kind == OverwriteKind::applies) clearPending(state);
}

enum class RecordStep { off, closedForGood, opens, appends, dropped };

inline RecordStep nextRecordStep(const PluginState& state) {
  if (!state.recording) return RecordStep::off;
  if (!state.recordFile.isOpen()) {
    return state.recordFile.closedForGood() ? RecordStep::closedForGood : RecordStep::opens;
  }
  return state.recordFile.good() ? RecordStep::appends : RecordStep::dropped;
}

}  // namespace quillmark
