// Reading event scripts and the host's parse of comment lines.
#include "tools/host/event_script.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/records.h"

namespace quillmark::host {
namespace {

// Only space and tab count as blanks, so any other byte, such as a form feed, stays part of a
// word; a line's final carriage return is removed separately, before the line is parsed.
constexpr std::string_view kBlanks = " \t";

// Returns an empty view when the text is empty or all blanks; otherwise it runs from the first
// non-blank to the last, so " a b\t" gives "a b" with the inner blank kept.
std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Succeeds only when the text is non-empty and from_chars reads all of it: "12x" fails because
// bytes are left over, and out-of-range text such as "2147483648" fails on the error code. On
// failure, value may be left unset.
bool parseWholeInt32(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && !text.empty();
}

// A comment parameter's number as a host reads it; a leading plus sign is allowed.
double parameterNumber(std::string_view text) {
  // from_chars does not accept a plus sign, so a single one is removed first. "+-3" keeps its plus
  // so that it fails, and a lone "+" is too short to be stripped.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Any text that is not wholly a number, including empty text, gives 0.0 rather than an error:
  // "3.5x" reads as 0.
  if (ec != std::errc{} || ptr != end || text.empty()) return 0.0;
  return value;
}

// Walks the words of one script line.
class LineReader {
 public:
  // path_ refers to the caller's string, so a reader must not outlive it; rest_ is the unread part
  // of the line and shrinks as words are taken.
  LineReader(std::string_view text, const std::string& path, std::size_t line)
      : rest_(text), path_(path), line_(line) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(path_, line_, message);
  }

  // Skips blanks as a side effect, so the next read starts at a word.
  bool atEnd() {
    skipBlanks();
    return rest_.empty();
  }

  // Returns an empty view at the end of the line; with no blank after the word, find gives npos
  // and substr takes the rest.
  std::string_view word() {
    skipBlanks();
    const auto end = rest_.find_first_of(kBlanks);
    const std::string_view result = rest_.substr(0, end);
    rest_.remove_prefix(result.size());
    return result;
  }

  // what names the value in both messages; an absent word and a malformed one are told apart.
  std::int32_t int32(const char* what) {
    const std::string_view text = word();
    if (text.empty()) fail("event: " + std::string(what) + " is missing");
    std::int32_t value;
    if (!parseWholeInt32(text, value)) {
      fail("event: " + std::string(what) + " '" + std::string(text) +
           "' is not a whole number from -2147483648 to 2147483647");
    }
    return value;
  }

  // The opening quote must be the first non-blank byte. Bytes are copied until an unescaped quote,
  // and each backslash hands the next byte to escapedByte. The closing quote must be followed by a
  // blank or the end of the line: `"a\tb" 5` gives a, tab, b, while `"a"5` fails.
  std::string quotedString() {
    skipBlanks();
    if (rest_.empty() || rest_.front() != '"') {
      fail("event: the string parameter, in double quotes, must follow the code");
    }
    rest_.remove_prefix(1);
    std::string bytes;
    while (true) {
      if (rest_.empty()) fail("event: the string parameter has no closing double quote");
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') break;
      if (c != '\\') {
        bytes.push_back(c);
        continue;
      }
      bytes.push_back(escapedByte());
    }
    if (!rest_.empty() && kBlanks.find(rest_.front()) == std::string_view::npos) {
      fail("event: a blank must follow the string parameter's closing double quote");
    }
    return bytes;
  }

 private:
  // Removes every leading blank, or the whole rest when it holds only blanks.
  void skipBlanks() {
    const auto first = rest_.find_first_not_of(kBlanks);
    rest_.remove_prefix(first == std::string_view::npos ? rest_.size() : first);
  }

  // Called with the backslash already consumed. For \x, exactly two bytes are taken and both must
  // be hex digits: the ptr check rejects "\x4g", and the size check rejects a line ending after
  // one digit. Two hex digits never exceed 0xFF, so the value fits a byte. The default case
  // returns nothing because fail never returns.
  char escapedByte() {
    if (rest_.empty()) fail("event: the string parameter ends in a lone backslash");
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
          fail("event: \\x must be followed by two hexadecimal digits");
        }
        rest_.remove_prefix(2);
        return static_cast<char>(value);
      }
      default:
        fail(std::string("event: unknown escape \\") + c +
             " in the string parameter (known: \\\" \\\\ \\n \\r \\t \\0 \\xHH)");
    }
  }

  std::string_view rest_;
  const std::string& path_;
  std::size_t line_;
};

// Dispatches on the first word; only comment keeps the line's bytes as they stand, and every other
// step is read word by word through the LineReader.
StepAction parseStep(std::string_view text, const std::string& path, std::size_t lineNumber) {
  LineReader line(text, path, lineNumber);
  const std::string_view keyword = line.word();
  if (keyword == "comment") {
    // The raw text is everything after "comment" and one blank, byte for byte.
    const std::size_t start = text.find("comment") + 7;
    // find locates the keyword, since nothing but blanks can precede it. Exactly one byte after it
    // is skipped, and further blanks stay in the raw text: "comment x: 1" gives "x: 1", and
    // "comment  x" gives " x". A bare "comment" gives empty raw text.
    const std::string_view raw = start < text.size() ? text.substr(start + 1) : std::string_view{};
    if (raw.find('\0') != std::string_view::npos)
      line.fail("comment: the raw text holds a NUL byte");
    CommentStep step = parseComment(raw);
    // The host's field keeps one byte back, so a name of kCommandNameSize bytes or more is
    // rejected here instead of being cut short.
    if (step.commandName.size() >= CommentData::kCommandNameSize) {
      line.fail("comment: the command name is " + std::to_string(step.commandName.size()) +
                " bytes long; the host's field holds at most " +
                std::to_string(CommentData::kCommandNameSize - 1));
    }
    return step;
  }
  if (keyword == "event") {
    // Code, then the quoted string, then any number of whole numbers: `event 101 "Hi" 0 5` gives
    // code 101, text Hi and parameters [0, 5]. Messages number the parameters from 1.
    EventStep step;
    step.code = line.int32("the code");
    step.stringParameter = line.quotedString();
    while (!line.atEnd()) {
      step.parameters.push_back(
          line.int32(("numeric parameter " + std::to_string(step.parameters.size() + 1)).c_str()));
    }
    return step;
  }
  if (keyword == "title" || keyword == "exit") {
    if (!line.atEnd()) line.fail(std::string(keyword) + " takes nothing after it");
    if (keyword == "title") return TitleScreenStep{};
    return ExitStep{};
  }
  // Exactly one of the two words, and nothing after it; present gives true.
  if (keyword == "folder") {
    const std::string_view state = line.word();
    if ((state != "present" && state != "missing") || !line.atEnd()) {
      line.fail("folder must be followed by 'present' or 'missing'");
    }
    return FolderStep{state == "present"};
  }
  // fail never returns, so the function needs no return after it.
  line.fail("unknown step '" + std::string(keyword) +
            "'; a step is title, comment, event, exit or folder");
}

}  // namespace

// GCC 12 at -O3 reports a false -Wrestrict inside std::string's insert, which
// operator+ of a literal and a temporary inlines here (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// A line of 0 leaves out the line part, giving "path: message" instead of "path:line: message";
// readEventScript uses 0 for a file it cannot open.
ScriptError::ScriptError(const std::string& path, std::size_t line, const std::string& message)
    : std::runtime_error(path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         message) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The command name is everything before the first colon, or the whole text when there is none, and
// it is not trimmed; the blank warnings in plugin_watch rely on that. After the colon, fields are
// split on commas, trimmed and read by parameterNumber, so "x: 1, ,+2" gives [1, 0, 2] and a count
// of 3. With no colon, or only blanks after it, numbers stay empty and parameterCount keeps its
// default.
CommentStep parseComment(std::string_view rawText) {
  CommentStep step;
  step.rawText = std::string(rawText);
  const auto colon = rawText.find(':');
  step.commandName = std::string(rawText.substr(0, colon));
  if (colon == std::string_view::npos) return step;
  std::string_view rest = rawText.substr(colon + 1);
  if (trimBlanks(rest).empty()) return step;
  while (true) {
    const auto comma = rest.find(',');
    step.numbers.push_back(parameterNumber(trimBlanks(rest.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  step.parameterCount = static_cast<std::int32_t>(step.numbers.size());
  return step;
}

// Every line is counted, blank and '#' lines included, so the numbers in messages match the file.
// A final LF adds no extra line, because the loop stops once the text is empty. parseStep receives
// the untrimmed line so that a comment's raw text keeps its bytes. The first bad line throws and
// ends the read.
EventScript parseEventScript(std::string_view text, const std::string& path) {
  EventScript script{path, {}};
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    script.steps.push_back({lineNumber, parseStep(line, path, lineNumber)});
  }
  return script;
}

EventScript readEventScript(const std::string& path) {
  // Binary mode passes carriage returns through unchanged; parseEventScript removes one only where
  // it ends a line.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError(path, 0, "cannot read the script");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseEventScript(text, path);
}

// Writes bytes in the script's own escapes; with escapeQuotes false, a double quote stays bare.
// Only 0x20 to 0x7E are copied as they are. char may be signed, so high bytes compare as negative
// and are escaped too, the cast to unsigned char giving their digits: 0xE9 becomes \xe9, in
// lowercase hex.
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

// Quotes the bytes and escapes any quote inside them: a"b becomes "a\"b".
std::string quotedBytes(std::string_view bytes) {
  std::string out = "\"";
  appendEscaped(out, bytes, true);
  out += '"';
  return out;
}

std::string numberText(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace quillmark::host
