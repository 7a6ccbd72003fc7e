// The error of a script or record file that cannot be used.
#include "tools/harness/read/script_error.h"

namespace quillmark::harness {
namespace {

std::string joinedLines(const std::vector<ScriptErrorLine>& lines) {
  std::string out;
  for (const ScriptErrorLine& each : lines) {
    if (!out.empty()) out += '\n';
    out += fileLineMessage(each.path, each.line, each.message);
  }
  return out;
}

}  // namespace

// GCC 12 at -O3 reports a false -Wrestrict inside std::string's insert, which
// operator+ of a literal and a temporary inlines here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string fileLineMessage(const std::string& path, std::size_t line, std::string_view message) {
  return path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
         std::string(message);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

ScriptError::ScriptError(const std::string& path, std::size_t line, std::string_view message)
    : ScriptError(std::vector<ScriptErrorLine>{{path, line, std::string(message), std::nullopt}}) {}

ScriptError::ScriptError(std::vector<ScriptErrorLine> lines)
    : std::runtime_error(joinedLines(lines)), lines_(std::move(lines)) {}

}  // namespace quillmark::harness
