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

#include "tools/harness/script_error.h"
#include "tools/harness/step.h"

namespace quillmark::harness {

// A script as read: its steps in order.
struct EventScript {
  std::string path;  // as given, for messages
  std::vector<std::unique_ptr<Step>> steps;
};

// At most this many bad lines are reported; then how many more there are.
inline constexpr std::size_t kMaxReportedErrors = 10;

// Reads a whole script from its text; a UTF-8 byte order mark at its start is
// skipped. Throws ScriptError naming every bad line (up to kMaxReportedErrors).
EventScript parseEventScript(std::string_view text, const std::string& path);

// The whole file an author named (a script, a record), as bytes. Throws
// ScriptError naming it, with the reason in plain words, when it cannot be read.
std::string readAuthorFile(const std::string& path);

// Reads the script file at path. Throws ScriptError when it cannot be read or is bad.
EventScript readEventScript(const std::string& path);

// The words that start a step: "title, comment, ... or folder".
std::string stepKeywords();

}  // namespace quillmark::harness
