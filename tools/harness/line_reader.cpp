// Reading the words of one script line.
#include "tools/harness/line_reader.h"

#include <charconv>
#include <system_error>

#include "tools/harness/text.h"

namespace quillmark::harness {
namespace {

// True only when the whole text is one int32: from_chars takes no leading blank or '+', fails on
// out-of-range values, and stops short of end on trailing characters such as "12x".
bool parseWholeInt32(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && !text.empty();
}

}  // namespace

std::string shown(std::string_view bytes) {
  std::string out;
  appendEscaped(out, bytes, false);
  return out;
}

// Always throws; every error carries the path and line, and the step's name before the message
// when there is one.
void LineReader::fail(const std::string& message) const {
  throw ScriptError(path_, line_, step_.empty() ? message : std::string(step_) + ": " + message);
}

bool LineReader::atEnd() {
  skipBlanks();
  return rest_.empty();
}

// Consumes and returns the text up to the next blank; empty when nothing is left on the line.
std::string_view LineReader::word() {
  skipBlanks();
  const auto end = rest_.find_first_of(kBlanks);
  const std::string_view result = rest_.substr(0, end);
  rest_.remove_prefix(result.size());
  return result;
}

// Reads from a copy, so rest_ is unchanged whatever the answer; true only when exactly these words
// follow and nothing after them.
bool LineReader::restIs(std::initializer_list<std::string_view> words) const {
  LineReader probe(rest_, path_, line_);
  for (const std::string_view word : words) {
    if (probe.word() != word) return false;
  }
  return probe.atEnd();
}

void LineReader::expectEnd() {
  if (!atEnd()) fail("takes nothing after it");
}

std::int32_t LineReader::int32(const std::string& what) {
  const std::string_view text = word();
  if (text.empty()) fail(what + " is missing");
  std::int32_t value;
  if (!parseWholeInt32(text, value)) {
    fail(what + " '" + shown(text) + "' is not a whole number from -2147483648 to 2147483647");
  }
  return value;
}

// A backslash inside starts an escape, so \" puts a quote in the string instead of closing it. The
// closing quote must be followed by a blank or the line's end, so "ab"c is an error rather than
// two words.
std::string LineReader::quotedString() {
  skipBlanks();
  if (rest_.empty() || rest_.front() != '"') {
    fail("the string parameter, in double quotes, must follow the code");
  }
  rest_.remove_prefix(1);
  std::string bytes;
  while (true) {
    if (rest_.empty()) fail("the string parameter has no closing double quote");
    const char c = rest_.front();
    rest_.remove_prefix(1);
    if (c == '"') break;
    bytes.push_back(c == '\\' ? escapedByte() : c);
  }
  if (!rest_.empty() && kBlanks.find(rest_.front()) == std::string_view::npos) {
    fail("a blank must follow the string parameter's closing double quote");
  }
  return bytes;
}

// Takes everything left on the line, blanks included, decoding escapes as it goes; rest_ is empty
// afterwards.
std::string LineReader::escapedText() {
  std::string bytes;
  while (!rest_.empty()) {
    const char c = rest_.front();
    rest_.remove_prefix(1);
    bytes.push_back(c == '\\' ? escapedByte() : c);
  }
  return bytes;
}

void LineReader::skipBlanks() {
  const auto first = rest_.find_first_not_of(kBlanks);
  rest_.remove_prefix(first == std::string_view::npos ? rest_.size() : first);
}

// Called with the backslash already consumed. \x needs exactly two hexadecimal digits, either
// case: "\x41" gives byte 0x41, while "\x4" at the line's end or "\x4g" fails.
char LineReader::escapedByte() {
  if (rest_.empty()) fail("the text ends in a lone backslash");
  const char c = rest_.front();
  rest_.remove_prefix(1);
  switch (c) {
    case '"':
    case '\\':
      return c;
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case '0':
      return '\0';
    case 'x': {
      unsigned value = 0;
      const std::string_view digits = rest_.substr(0, 2);
      const auto [ptr, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
      // The size check catches fewer than two characters left; the pointer check catches one digit
      // followed by a non-digit.
      if (digits.size() != 2 || ec != std::errc{} || ptr != digits.data() + 2) {
        fail("\\x must be followed by two hexadecimal digits");
      }
      rest_.remove_prefix(2);
      return static_cast<char>(value);
    }
    // fail always throws, so no value is returned after an unknown escape.
    default:
      fail("unknown escape \\" + shown(std::string_view(&c, 1)) +
           " (known: \\\" \\\\ \\n \\r \\t \\0 \\xHH)");
  }
}

}  // namespace quillmark::harness
