// The comment command language: eight commands, recognised by the exact
// command name of a comment line, that collect pending values in PluginState,
// arm the overwrite and switch the recorder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/plugin_state.h"
#include "host/structures.h"

namespace quillmark {

// Every command name begins so.
inline constexpr std::string_view kCommandPrefix = "quillmark_";

struct CommentCommand {
  std::string_view name;
  bool result;  // what onComment answers for this command
  void (*run)(PluginState& state, const char* rawText, const CommentData& data);
  // How many of the host's parsed numbers (0, 1 or 2) run reads from a comment
  // whose parameterCount is this: run itself asks it when the count chooses
  // its form. The host passes 0 for the numbers a comment lacks; those past
  // the ones read are ignored.
  int (*numbersRead)(std::int32_t parameterCount);
};

// How many bytes of a command name findCommentCommand reads at most: the
// longest command name and the byte after it.
inline constexpr std::size_t kCommandNameBytesRead = 25;

// Every command, in a fixed order.
std::span<const CommentCommand> commentCommands();

// The command whose name is the whole of data.commandName, byte for byte; null
// for any other name. Reads at most the first kCommandNameBytesRead bytes of
// the name, allocates nothing: every comment line of every script comes
// through here.
const CommentCommand* findCommentCommand(const CommentData& data);

// Truncation toward zero; NaN, infinities and values whose truncation lies
// outside the 32-bit signed range give -2147483648. Reads the 8 bytes of value
// in place with integer operations only: no floating-point instruction, so no
// exception is raised and no status flag set, whatever the bytes, and the
// result never depends on the floating-point control settings.
std::int32_t truncateToInt32(const double& value);

// The one command that reads the raw comment text rather than the numbers.
inline constexpr std::string_view kAppendStringName = "quillmark_append_string";
// The command that arms the overwrite, and the one that stops recording.
inline constexpr std::string_view kOverwriteNextName = "quillmark_overwrite_next";
inline constexpr std::string_view kStopRecordName = "quillmark_stop_record";

// Where "quillmark_append_string" finds its argument in the raw comment text.
inline constexpr std::size_t kAppendStringArgumentOffset = 25;

// The text "quillmark_append_string" appends from this raw comment text: from
// kAppendStringArgumentOffset to the NUL; null when the raw text is shorter,
// and the command then appends nothing. Reads the raw text up to its NUL.
const char* appendStringText(const char* rawText);

}  // namespace quillmark
