// The exported callbacks and the module's one PluginState. This is the only
// place where failures are contained: no exception ever reaches the host.
#include "shell/exports.h"

#include "engine/comment_commands.h"
#include "engine/overwrite.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"

namespace {

// Built before the module entry sees the attach notification, torn down after
// it sees the detach notification.
quillmark::PluginState state;

// Runs one step; a failure (running out of memory) abandons that step only.
// The standard containers leave the state as it was before the failed change.
template <typename Step>
void contained(Step&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

[[gnu::noinline]] void handleEventCommand(quillmark::ScriptLine& line) noexcept {
  contained([&] { quillmark::applyOverwrite(state, line); });
  contained([&] { quillmark::recordLine(state, line); });
}

}  // namespace

extern "C" {

std::int32_t linkVersion = 3;

void onInitTitleScreen() {
  quillmark::titleReset(state);
}

void onExit() {
  contained([] { state.recordFile.closeForGood(); });
}

bool onComment(const char* rawText, const quillmark::CommentData* data) {
  const quillmark::CommentCommand* command = quillmark::findCommentCommand(*data);
  if (command == nullptr) return true;
  contained([&] { command->run(state, rawText, *data); });
  return command->result;
}

bool onEventCommand(quillmark::ScriptLine* line) {
  // Nearly every line takes this path: nothing armed, nothing recorded. Bitwise
  // or, not ||: the compiler then tests both flags with no branch taken on
  // this path, which makes it cost what an empty callback costs.
  if (state.overwriteArmed | state.recording) handleEventCommand(*line);
  return true;
}

}  // extern "C"
