// The error of a script or record file that cannot be used.
#include "tools/harness/read/script_error.h"

namespace quillmark::harness {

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
    : std::runtime_error(fileLineMessage(path, line, message)) {}

ScriptError::ScriptError(const std::string& lines) : std::runtime_error(lines) {}

}  // namespace quillmark::harness
