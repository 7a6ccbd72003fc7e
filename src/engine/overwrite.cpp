// Applying pending values to an event command line.
#include "engine/overwrite.h"

#include "host/host_address.h"
#include "host/host_string.h"

namespace quillmark {

void applyOverwrite(PluginState& state, ScriptLine& line) {
  if (!state.overwriteArmed) return;
  if (isPassedOver(line.code)) return;
  if (state.textPending) assignHostString(&line.stringParameter, state.pendingText);
  std::int32_t* parameters = hostPointer<std::int32_t>(line.parameters);
  for (const ParamOverride& entry : state.pendingParams) {
    // Nothing outside the line's own parameters is ever written.
    if (overrideLands(entry, line.parameterCount)) {
      parameters[entry.index - 1] = entry.value;
    }
  }
  clearPending(state);
}

}  // namespace quillmark
