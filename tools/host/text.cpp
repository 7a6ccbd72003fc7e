// The harness's text: escapes, trimming and numbers.
#include "tools/host/text.h"

#include <charconv>
#include <system_error>

namespace quillmark::host {

std::string_view trimBlanks(std::string_view text) {
  // Empty or all-blank text gives an empty view, and " \tab c " gives "ab c".
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

void appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes) {
  for (const char c : bytes) {
    switch (c) {
      case '"':
        out += escapeQuotes ? "\\\"" : "\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // Any byte outside printable ASCII, including those that are negative as a signed char,
        // becomes \x followed by two lowercase hex digits. Each nibble is one digit, so one char
        // per call fits, for example 0xE9 gives "\xe9".
        if (c >= 0x20 && c < 0x7F) {
          out += c;
        } else {
          char digits[2];
          const auto byte = static_cast<unsigned char>(c);
          std::to_chars(digits, digits + 1, byte >> 4, 16);
          std::to_chars(digits + 1, digits + 2, byte & 0xF, 16);
          out += "\\x";
          out.append(digits, 2);
        }
    }
  }
}

std::string quotedBytes(std::string_view bytes) {
  std::string out = "\"";
  appendEscaped(out, bytes, true);
  out += '"';
  return out;
}

std::string numberText(double value) {
  constexpr std::size_t kLongestPlain = 21;
  // The largest finite double has 309 digits before the point.
  char buffer[400];
  // Fixed form without a precision is the shortest exact text. It is kept when it fits in 21
  // characters (100000, 0.001, inf); otherwise 1e300 has 301 digits and falls to "1e+300".
  const auto plain = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (plain.ec == std::errc{} && static_cast<std::size_t>(plain.ptr - buffer) <= kLongestPlain) {
    return std::string(buffer, plain.ptr);
  }
  const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, shortest.ptr);
}

}  // namespace quillmark::host
