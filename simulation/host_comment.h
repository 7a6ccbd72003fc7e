// The host's parse of a comment line, as the host does it before it calls the
// plug-in's onComment: the command word before the first colon, the
// comma-separated parameters after it, each read as a number where it is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::simulation {

// A comment line's raw text and the host's parse of it.
struct ParsedComment {
  std::string rawText;
  std::string commandName;
  std::int32_t parameterCount = 0;
  std::vector<double> numbers;  // one per parameter; 0 for a parameter that is no number
  std::vector<std::string> parameterTexts;  // each parameter as written, blanks trimmed
};

// A comment parameter's number as a host reads it (a leading plus sign is
// allowed); none for text that is no number, which the host passes as 0.
std::optional<double> parameterNumber(std::string_view text);

// The host's parse of a comment line's raw text.
// REQUIRES: rawText holds no NUL byte.
ParsedComment parseComment(std::string_view rawText);

}  // namespace quillmark::simulation
