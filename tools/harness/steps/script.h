// The harness's event scripts: a plain text file, one step per line, that says
// what the host does in which order (title screen, comment lines, event command
// lines, exit). Reading checks the whole file before anything runs; the format
// is described in docs/harness.md. Each kind of step reads its own line
// (steps/); the table of step kinds is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/read/script_error.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/steps/expect_record.h"
#include "tools/harness/steps/step.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

// A script as read: its steps in order.
struct EventScript {
  std::string path;  // as given, for messages
  std::vector<std::unique_ptr<Step>> steps;
  // Its one 'expect record' or 'expect no record', if it has one.
  const ExpectRecordStep* recordExpected = nullptr;
  // About the encoding it is saved in, or that it has no steps.
  std::optional<TextNote> textNote;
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
                             GameEncoding game = {});

// The most bytes an author's file may hold: far above any script or record
// (the longest scene's script is well under a megabyte), and far below what
// the harness's memory would take; a device that never ends (/dev/zero) or a
// huge sparse file meets it while it is read.
inline constexpr std::uint64_t kLargestAuthorFile = 64 * 1024 * 1024;

// The whole file an author named (a script, a record), as bytes. Throws
// ScriptError naming it, with the reason in plain words, when it cannot be
// read or holds more than kLargestAuthorFile bytes.
std::string readAuthorFile(const std::string& path);

// Reads the script file at path, saved in any way decodeScriptText reads
// (fileEncoding: --file-encoding), with parseEventScript; codePageNamedBy:
// what named the game's code page, for the messages. Throws ScriptError
// when it cannot be read or is bad; the note about its encoding, if any, then
// ends the message.
EventScript readEventScript(const std::string& path, const CodePage* codePage = nullptr,
                            std::optional<unsigned> fileEncoding = std::nullopt,
                            std::string_view codePageNamedBy = kEncodingOption);

// The encoding the script file at path declares on its first line; nullopt
// when it declares none, or cannot be read (reading it says why).
std::optional<unsigned> declaredEncodingOfFile(const std::string& path);

// A warning the script's text alone gives, at its step.
struct StepWarning {
  const Step* step;
  Remark remark;
};

// Every warning of every step, in the order of the steps: worked out once per
// script, for --check and for a run alike.
std::vector<StepWarning> scriptWarnings(const EventScript& script);

// The words that start a step, in the table's order.
std::vector<std::string_view> stepWords();

// The words that start a step: "title, comment, ... or folder".
std::string stepKeywords();

}  // namespace quillmark::harness
