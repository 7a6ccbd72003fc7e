// Reading the words of one script line.
#include "tools/harness/read/line_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/harness/platform/platform.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/read/stand_in.h"
#include "tools/harness/text/look_alike.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

bool isBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

bool parseWholeInt32(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && !text.empty();
}

// Whether the character is an input method's quote, which stands for an
// ASCII one; singleToo: for a single quote as well as a double one.
bool quoteLike(char32_t codePoint, bool singleToo = true) {
  const std::optional<LookAlike> alike = lookAlike(codePoint);
  return alike && (alike->ascii == "\"" || (singleToo && alike->ascii == "'"));
}

// Where the first quote that may close a string stands in text, and its
// length there; npos when there is none. asciiToo: an ASCII double quote
// as well as an input method's quotes, else only its double ones.
std::pair<std::size_t, std::size_t> firstQuote(std::string_view text, bool asciiToo) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = firstUtf8Character(text.substr(at));
    if ((asciiToo && text[at] == '"') ||
        (character.length > 1 && quoteLike(character.codePoint, asciiToo))) {
      return {at, character.length};
    }
    at += std::max<std::size_t>(character.length, 1);
  }
  return {std::string_view::npos, 0};
}

}  // namespace

std::string lookAlikesFix(const std::vector<LookAlikeWritten>& found, std::string_view typed) {
  std::string out = ": " + lookAlikesHeld(found);
  // Shown as it is to be typed; text the transcript would escape is not offered.
  const bool plain = firstNonUtf8(typed) == std::string_view::npos &&
                     std::none_of(typed.begin(), typed.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (plain && !typed.empty()) out.append("; type '").append(typed).append("'");
  return out;
}

std::string shown(std::string_view bytes) {
  std::string out;
  appendEscaped(out, bytes, false);
  return out;
}

void LineReader::fail(const std::string& message) const {
  throw ScriptError(path_, line_, step_.empty() ? message : std::string(step_) + ": " + message);
}

bool LineReader::atEnd() {
  skipBlanks();
  return rest_.empty();
}

std::string_view LineReader::word() {
  skipBlanks();
  const std::string_view result(
      rest_.data(),
      static_cast<std::size_t>(std::find_if(rest_.begin(), rest_.end(), isBlank) - rest_.begin()));
  rest_.remove_prefix(result.size());
  return result;
}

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

std::size_t LineReader::wordsLeft() const {
  LineReader probe(rest_, path_, line_);
  std::size_t words = 0;
  while (!probe.word().empty()) ++words;
  return words;
}

std::int32_t LineReader::int32(std::string_view what) {
  const std::string_view text = word();
  if (text.empty()) fail(std::string(what) + " is missing");
  std::int32_t value;
  if (!parseWholeInt32(text, value)) {
    std::string message = std::string(what) + " '" + shown(text) +
                          "' is not a whole number from -2147483648 to 2147483647";
    if (const AsciiReading meant = readAsAscii(text, false); !meant.found.empty()) {
      message += lookAlikesFix(meant.found, parseWholeInt32(meant.text, value) ? meant.text : "");
    }
    fail(message);
  }
  return value;
}

std::string LineReader::quotedString() {
  skipBlanks();
  // The string as written, for a message that names an input method's quotes.
  const std::string_view written = rest_;
  if (rest_.empty() || rest_.front() != '"') {
    std::string message = "the string parameter, in double quotes, must follow the code";
    const Utf8Character first = firstUtf8Character(rest_);
    if (first.length > 1 && quoteLike(first.codePoint)) {
      const std::string_view after = rest_.substr(first.length);
      const auto [close, length] = firstQuote(after, true);
      const AsciiReading quotes = readAsAscii(
          std::string(rest_.substr(0, first.length)) +
              std::string(close == std::string_view::npos ? "" : after.substr(close, length)),
          false);
      std::string fix;
      if (close != std::string_view::npos) {
        fix.reserve(close + 2);
        fix.append(1, '"').append(after.substr(0, close)).append(1, '"');
      }
      message += lookAlikesFix(quotes.found, fix);
    }
    fail(message);
  }
  rest_.remove_prefix(1);
  std::string bytes;
  bool escapedQuote = false;
  while (true) {
    // The text up to the next escape or the closing quote goes to the game as one piece.
    const std::size_t end = rest_.find_first_of("\"\\");
    if (end == std::string_view::npos) {
      // An input method's closing quote, or a backslash typed for the last
      // character that took the closing quote.
      const std::string_view text = written.substr(1);
      const auto [close, length] = firstQuote(text, false);
      if (close != std::string_view::npos) {
        fail("the string parameter has no closing double quote" +
             lookAlikesFix(readAsAscii(text.substr(close, length), false).found,
                           "\"" + std::string(text.substr(0, close)) + "\""));
      }
      fail("the string parameter has no closing double quote" +
           (escapedQuote ? ": its \\\" is an escaped double quote" + backslashHint()
                         : std::string()));
    }
    appendGameText(bytes, rest_.substr(0, end));
    const char c = rest_[end];
    rest_.remove_prefix(end + 1);
    if (c == '"') break;
    escapedQuote = escapedQuote || rest_.starts_with('"');
    bytes.push_back(escapedByte());
  }
  if (!rest_.empty() && kBlanks.find(rest_.front()) == std::string_view::npos) {
    fail("a blank must follow the string parameter's closing double quote");
  }
  return bytes;
}

std::string LineReader::escapedText() {
  std::string bytes;
  while (!rest_.empty()) {
    const std::string_view text = rest_.substr(0, rest_.find('\\'));
    appendGameText(bytes, text);
    rest_.remove_prefix(text.size());
    if (rest_.empty()) break;
    rest_.remove_prefix(1);
    bytes.push_back(escapedByte());
  }
  return bytes;
}

std::string LineReader::gameText(std::string_view text, Escapes escapes) const {
  try {
    return game_.bytes(text, escapes);
  } catch (const UnencodableText& e) {
    fail(e.what());
  }
}

void LineReader::appendGameText(std::string& out, std::string_view text) const {
  // Without a code page the text is its own bytes: no copy on the way.
  if (game_.codePage() == nullptr) {
    out += text;
  } else {
    out += gameText(text, Escapes::taken);
  }
}

void LineReader::skipBlanks() {
  rest_.remove_prefix(static_cast<std::size_t>(
      std::find_if_not(rest_.begin(), rest_.end(), isBlank) - rest_.begin()));
}

std::string LineReader::backslashHint() const {
  if (game_.codePage() == nullptr) return {};
  const std::optional<std::string> shownAs = backslashShownAs(game_.codePage()->number());
  if (!shownAs) return {};
  return "; \\ (shown as " + *shownAs + ") starts an escape: type \\\\ for the byte itself";
}

char LineReader::escapedByte() {
  if (rest_.empty()) fail("the text ends in a lone backslash" + backslashHint());
  // The whole character after the backslash, for a message.
  const std::string_view escape =
      rest_.substr(0, std::max<std::size_t>(1, firstUtf8Character(rest_).length));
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
      if (digits.size() != 2 || ec != std::errc{} || ptr != digits.data() + 2) {
        fail("\\x must be followed by two hexadecimal digits");
      }
      rest_.remove_prefix(2);
      return static_cast<char>(value);
    }
    default: {
      std::string written;
      TextDisplay().appendEscaped(written, escape, false);
      fail("unknown escape \\" + written + " (known: \\\" \\\\ \\n \\r \\t \\0 \\xHH)" +
           backslashHint());
    }
  }
}

}  // namespace quillmark::harness
