// The exported callbacks and the module's one PluginState. This is the only
// place where failures are contained: no exception ever reaches the host.
#include "shell/exports.h"

#include "engine/callbacks.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "shell/module_state_for_checks.h"

namespace {

// Built before the module entry sees the attach notification, torn down after
// it sees the detach notification.
quillmark::PluginState state;

// Runs one step; a failure (running out of memory) abandons that step only.
// The standard containers leave the state as it was before the failed change.
constexpr auto contained = [](auto&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
};

// Out of line, so that the idle path of onEventCommand stays a leaf.
[[gnu::noinline]] void handleLine(quillmark::ScriptLine& line) noexcept {
  quillmark::handleEventCommand(state, line, contained);
}

}  // namespace

quillmark::PluginState& quillmark::moduleState() {
  return state;
}

extern "C" {

std::int32_t linkVersion = 3;

void onInitTitleScreen() {
  quillmark::titleReset(state);
}

void onExit() {
  contained([] { state.recordFile.closeForGood(); });
}

bool onComment(const char* rawText, const quillmark::CommentData* data) {
  return quillmark::handleComment(state, rawText, *data, contained);
}

bool onEventCommand(quillmark::ScriptLine* line) {
  // Nearly every line takes this path: nothing armed, nothing recorded. Bitwise
  // or, not ||: the compiler then tests both flags with no branch taken on
  // this path, which makes it cost what an empty callback costs.
  if (state.overwriteArmed | state.recording) handleLine(*line);
  return true;
}

}  // extern "C"
