// What the comment and event command callbacks do with the state, one function
// per callback. Each step that may fail runs through a containment the caller
// chooses: the shell abandons a failed step and goes on, a test lets the
// failure through.
#pragma once

#include "engine/comment_commands.h"
#include "engine/overwrite.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "host/structures.h"

namespace quillmark {

// Runs the command the comment line names, if it names one, as the one step
// contain(step). Answers what the host is told: the command's result whether
// its step completed or not, true for any other name. Reads of data as
// findCommentCommand's; rawText only for "quillmark_append_string".
template <typename Contain>
bool handleComment(PluginState& state, const char* rawText, const CommentData& data,
                   Contain&& contain) {
  const CommentCommand* command = findCommentCommand(data);
  if (command == nullptr) return true;
  contain([&] { command->run(state, rawText, data); });
  return command->result;
}

// The overwrite, then the record of the line as the overwrite left it, each a
// step of its own through contain(step): a failed overwrite still leaves its
// record. The host is answered true whatever happens.
template <typename Contain>
void handleEventCommand(PluginState& state, ScriptLine& line, Contain&& contain) {
  contain([&] { applyOverwrite(state, line); });
  contain([&] { recordLine(state, line); });
}

}  // namespace quillmark
