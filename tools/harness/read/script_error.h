// The error of a script or record file that cannot be used, and the
// "path:line: message" form its messages take.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmark::harness {

// "path:line: message", or "path: message" for line 0, the file as a whole.
std::string fileLineMessage(const std::string& path, std::size_t line, std::string_view message);

// A script that cannot be run; what() holds one line "path:line: message" per
// bad line ("path: message" for line 0, the file as a whole), the script's
// bytes quoted in it in the script's escapes.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& path, std::size_t line, std::string_view message);
  // Several errors, already in that form, one per line.
  explicit ScriptError(const std::string& lines);
};

}  // namespace quillmark::harness
