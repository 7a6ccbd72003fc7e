// The two resets of PluginState.
#include "engine/plugin_state.h"

namespace quillmark {

void titleReset(PluginState& state) {
  state.pendingText.clear();
  state.recording = false;
  state.overwriteArmed = false;
  state.textPending = false;
  state.nextIndex = kNextIndexAtReset;
}

void clearPending(PluginState& state) {
  state.pendingText.clear();
  state.textPending = false;
  state.overwriteArmed = false;
  state.nextIndex = kNextIndexAtReset;
  std::vector<ParamOverride>().swap(state.pendingParams);
}

}  // namespace quillmark
