// The harness's event scripts: a plain text file, one step per line, that says
// what the host does in which order (title screen, comment lines, event command
// lines, exit). Reading checks the whole file before anything runs; the format
// is described in docs/harness.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/harness/script_error.h"
#include "tools/harness/script_text.h"
#include "tools/harness/text.h"

namespace quillmark::harness {

// The host sets up its title screen: onInitTitleScreen.
struct TitleScreenStep {};

// A comment line: its raw text, and the host's parse of it (the command word
// before the first colon, the comma-separated parameters after it).
struct CommentStep {
  std::string rawText;
  std::string commandName;
  std::int32_t parameterCount = 0;
  std::vector<double> numbers;  // one per parameter; 0 for a parameter that is no number
  std::vector<std::string> parameterTexts;  // each parameter as written, blanks trimmed
};

// An event command line about to be executed: onEventCommand.
struct EventStep {
  std::int32_t code = 0;
  std::string stringParameter;
  std::vector<std::int32_t> parameters;
};

// The host shuts down: onExit.
struct ExitStep {};

// The record file's folder is made to exist, or removed with what it holds.
struct FolderStep {
  bool present = true;
};

// The line of the event step before it must now read so.
struct ExpectLineStep {
  std::int32_t code = 0;
  std::string stringParameter;
  std::vector<std::int32_t> parameters;
};

// The record file, checked after the plug-in is unloaded: these bytes, or no
// file at all.
struct ExpectRecordStep {
  std::optional<std::string> bytes;
};

using StepAction = std::variant<TitleScreenStep, CommentStep, EventStep, ExitStep, FolderStep,
                                ExpectLineStep, ExpectRecordStep>;

struct Step {
  std::size_t line;  // 1-based line of the script
  StepAction action;
};

struct EventScript {
  std::string path;  // as given, for messages
  std::vector<Step> steps;
  std::optional<TextNote> textNote;  // about the encoding it is saved in
};

// At most this many bad lines are reported; then how many more there are.
inline constexpr std::size_t kMaxReportedErrors = 10;

// Reads a whole script from its text; a UTF-8 byte order mark at its start is
// skipped. The text of strings, comments and expected record lines is given
// to the plug-in in codePage (the game's; the text's own bytes when null),
// an escape's byte as it is. Throws ScriptError naming every bad line (up to
// kMaxReportedErrors), a character the code page has not among them (and,
// with a code page, text that is not UTF-8).
EventScript parseEventScript(std::string_view text, const std::string& path,
                             const CodePage* codePage = nullptr);

// The whole file an author named (a script, a record), as bytes. Throws
// ScriptError naming it, with the reason in plain words, when it cannot be read.
std::string readAuthorFile(const std::string& path);

// Reads the script file at path, saved in any way decodeScriptText reads, with
// parseEventScript. Throws ScriptError when it cannot be read or is bad; the
// note about its encoding, if any, then ends the message.
EventScript readEventScript(const std::string& path, const CodePage* codePage = nullptr);

// A comment parameter's number as a host reads it (a leading plus sign is
// allowed); none for text that is no number, which the host passes as 0.
std::optional<double> parameterNumber(std::string_view text);

// The host's parse of a comment line's raw text.
// REQUIRES: rawText holds no NUL byte.
CommentStep parseComment(std::string_view rawText);

}  // namespace quillmark::harness
