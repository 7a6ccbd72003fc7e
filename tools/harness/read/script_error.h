// The error of a script or record file that cannot be used, and the
// "path:line: message" form its messages take.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

// "path:line: message", or "path: message" for line 0, the file as a whole.
std::string fileLineMessage(const std::string& path, std::size_t line, std::string_view message);

// One line of a refusal, in its parts.
struct ScriptErrorLine {
  std::string path;
  std::size_t line = 0;  // 0: the file as a whole
  std::string message;
  // Set for a note that comes with the errors (the hint to name a code
  // page), which message words: no error itself.
  std::optional<Remark> note;
};

// A script that cannot be run; what() holds one line "path:line: message" per
// bad line ("path: message" for line 0, the file as a whole), the script's
// bytes quoted in it in the script's escapes; lines() the same in parts.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& path, std::size_t line, std::string_view message);
  // Several, in order; not empty.
  explicit ScriptError(std::vector<ScriptErrorLine> lines);

  const std::vector<ScriptErrorLine>& lines() const { return lines_; }

 private:
  std::vector<ScriptErrorLine> lines_;
};

}  // namespace quillmark::harness
