// Planning the overwrite of an event command line, and applying the plan.
#include "engine/overwrite.h"

#include "host/host_address.h"
#include "host/host_string.h"

namespace quillmark {

OverwritePlan planOverwrite(const PluginState& state, std::int32_t code,
                            std::int32_t parameterCount) {
  OverwritePlan plan{OverwriteKind::notArmed, false, {}, parameterCount};
  if (!state.overwriteArmed) return plan;
  if (isPassedOver(code)) {
    plan.kind = OverwriteKind::passedOver;
    return plan;
  }
  plan.kind = OverwriteKind::applies;
  plan.writesText = state.textPending;
  plan.overrides = state.pendingParams;
  return plan;
}

void settleOverwrite(const OverwritePlan&, PluginState& state) {
  clearPending(state);
}

void applyOverwrite(PluginState& state, ScriptLine& line) {
  const OverwritePlan plan = planOverwrite(state, line.code, line.parameterCount);
  if (plan.kind != OverwriteKind::applies) return;
  if (plan.writesText) assignHostString(&line.stringParameter, state.pendingText);
  std::int32_t* parameters = hostPointer<std::int32_t>(line.parameters);
  for (const ParamOverride& entry : plan.overrides) {
    // Nothing outside the line's own parameters is ever written.
    if (plan.lands(entry)) parameters[entry.index - 1] = entry.value;
  }
  settleOverwrite(plan, state);
}

}  // namespace quillmark
