// Reading a record file back: where each record's string parameter ends, its
// numbers, and the event step that records it again.
#include "tools/harness/files/record_script.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "engine/decimal.h"
#include "engine/recorder.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/text/remark_text.h"

namespace quillmark::harness {
namespace {

using namespace quillmark::record_text;

constexpr std::size_t kNone = std::string_view::npos;

// A place in the record that is not as the plug-in writes it.
struct Fault {
  std::size_t at = 0;  // byte offset on the line at fault
  std::string message;
};

// Records the fault when the caller asked for one; the message is built only then.
template <typename Message>
std::size_t fault(Fault* out, std::size_t at, Message message) {
  if (out != nullptr) *out = {at, message()};
  return kNone;
}

// Record bytes in a message, in the script's escapes.
std::string shown(std::string_view bytes) {
  std::string out = "'";
  appendEscaped(out, bytes, false);
  out += "'";
  return out;
}

// Decimal text exactly as the recorder writes it: what reads as a value must
// write back to the same text, so "007", "+7" and "-0" are refused.
bool readDecimal(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return false;
  char digits[kMaxDecimalSize];
  const char* written = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return text == std::string_view(digits, static_cast<std::size_t>(written - digits));
}

// What ends a string parameter, in words.
constexpr std::string_view kStringEndText =
    "the text that ends one (a double quote, a line end and the line 'Number parameters:')";

constexpr std::string_view kDecimalRule =
    "a whole number from -2147483648 to 2147483647, written without a plus sign or leading zeros";

// Whether `expected` stands at `at`; if not, the fault says whether the file
// ends first or other bytes stand there.
bool holds(std::string_view text, std::size_t at, std::string_view expected, std::string_view what,
           Fault* out) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with(expected)) return true;
  if (expected.starts_with(rest)) {
    fault(out, at, [&] {
      return std::string("the record is cut short: the file ends ") +
             (rest.empty() ? "before " : "inside ") + std::string(what);
    });
  } else {
    fault(out, at, [&] { return std::string(what) + " must start with " + shown(expected); });
  }
  return false;
}

// The line that starts at `at`, without its CR LF; false when the file ends first.
bool readLine(std::string_view text, std::size_t at, std::string_view& line, Fault* out) {
  const std::size_t end = text.find(kLineEnd, at);
  if (end == kNone) {
    fault(out, at,
          [] { return std::string("the record is cut short: the file ends inside this line"); });
    return false;
  }
  line = text.substr(at, end - at);
  return true;
}

// Reads the record's first line and the start of its second from `at`.
// Returns where the string parameter starts, with the code's text in `code`.
std::size_t readRecordStart(std::string_view text, std::size_t at, std::string_view& code,
                            Fault* out) {
  std::string_view line;
  if (!holds(text, at, kTypeLabel, "the record's first line", out)) return kNone;
  if (!readLine(text, at, line, out)) return kNone;
  code = line.substr(kTypeLabel.size());
  std::int32_t value;
  if (!readDecimal(code, value)) {
    return fault(out, at, [&] {
      return "the code " + shown(code) + " is not " + std::string(kDecimalRule);
    });
  }
  const std::size_t stringLine = at + line.size() + kLineEnd.size();
  if (!holds(text, stringLine, kStringLabel, "the string parameter's line", out)) return kNone;
  return stringLine + kStringLabel.size();
}

// Reads the heading line at `stringEnd` (the string parameter's closing double
// quote), the parameter lines and the empty line, handing each value's text
// to onValue. Returns where the next record starts.
template <typename OnValue>
std::size_t readRecordRest(std::string_view text, std::size_t stringEnd, Fault* out,
                           OnValue onValue) {
  std::size_t at = stringEnd + kStringEndAndHeading.size();
  for (std::int64_t number = 1;; ++number) {
    if (text.substr(at).starts_with(kLineEnd)) return at + kLineEnd.size();
    if (at == text.size()) {
      return fault(out, at, [] {
        return std::string("the record is cut short: the empty line that ends it is missing");
      });
    }
    std::string_view line;
    if (!readLine(text, at, line, out)) return kNone;
    const std::size_t separator = line.find(kParameterSeparator);
    std::int32_t index = 0;
    if (separator == kNone || !readDecimal(line.substr(0, separator), index)) {
      return fault(out, at, [&] {
        return shown(line) + " is neither the line of numeric parameter " + std::to_string(number) +
               " ('" + std::to_string(number) + ": VALUE') nor the empty line that ends the record";
      });
    }
    if (index != number) {
      return fault(out, at, [&] {
        return "numeric parameter " + std::to_string(number) + " is numbered " +
               std::to_string(index) + " here; a record numbers them from 1 in order";
      });
    }
    const std::string_view value = line.substr(separator + kParameterSeparator.size());
    std::int32_t ignored;
    if (!readDecimal(value, ignored)) {
      return fault(out, at, [&] {
        return "the value of numeric parameter " + std::to_string(number) + ", " + shown(value) +
               ", is not " + std::string(kDecimalRule);
      });
    }
    onValue(value);
    at += line.size() + kLineEnd.size();
  }
}

// The string parameter's bytes: the recorder wrote each LF as CR LF.
std::string stringParameter(std::string_view written) {
  std::string bytes;
  bytes.reserve(written.size());
  for (std::size_t lineEnd; (lineEnd = written.find(kLineEnd)) != kNone;) {
    bytes.append(written.substr(0, lineEnd));
    bytes += '\n';
    written.remove_prefix(lineEnd + kLineEnd.size());
  }
  bytes.append(written);
  return bytes;
}

// Record line numbers, 1-based, counted by LF as the file shows them. Each
// offset asked for is counted from the one before, so that asking in the
// order the reader goes, near where it is, costs no more than the file's size.
class LineNumbers {
 public:
  explicit LineNumbers(std::string_view text) : text_(text) {}
  std::size_t of(std::size_t offset) {
    offset = std::min(offset, text_.size());
    const auto lineFeeds = [&](std::size_t from, std::size_t to) {
      return static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(from),
                                                 text_.begin() + static_cast<std::ptrdiff_t>(to),
                                                 '\n'));
    };
    if (offset >= offset_) {
      line_ += lineFeeds(offset_, offset);
    } else {
      line_ -= lineFeeds(offset, offset_);
    }
    offset_ = offset;
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;  // the last offset asked for
  std::size_t line_ = 1;    // its line
};

// The bytes of a record of code 0, an empty string and no numbers.
constexpr std::size_t kShortestRecordSize = kTypeLabel.size() + 1 + kLineEnd.size() +
                                            kStringLabel.size() + kStringEndAndHeading.size() +
                                            kLineEnd.size();

// The file's readings. A string parameter ends at a double quote followed by
// CR LF and the heading line, but may hold that text itself; so each such
// place is a candidate end, and one is good when the rest of its record reads
// and so does the rest of the file from there. That depends only on the
// candidates after it, so one pass from the file's end decides them all, each
// looked at once: no string is tried twice however many candidates it holds.
class Readings {
 public:
  explicit Readings(std::string_view text) : text_(text) {
    // As many as the shortest records the file could hold; more only where
    // strings hold the text that ends one.
    stringEnds_.reserve(text.size() / kShortestRecordSize);
    for (std::size_t at = text.find(kStringEndAndHeading); at != kNone;
         at = text.find(kStringEndAndHeading, at + 1)) {
      stringEnds_.push_back(at);
    }
    const std::size_t count = stringEnds_.size();
    nextRecord_.resize(count);
    firstGood_.resize(count + 1);
    firstGood_[count] = count;
    for (std::size_t i = count; i-- > 0;) {
      nextRecord_[i] = readRecordRest(text_, stringEnds_[i], nullptr, [](std::string_view) {});
      const bool good = nextRecord_[i] != kNone && readsToEnd(nextRecord_[i]);
      firstGood_[i] = good ? i : firstGood_[i + 1];
    }
  }

  // The first candidate end at or after a string's start; count() when none.
  std::size_t firstEndFrom(std::size_t stringStart) const {
    return static_cast<std::size_t>(
        std::lower_bound(stringEnds_.begin(), stringEnds_.end(), stringStart) -
        stringEnds_.begin());
  }
  // The first good candidate at or after candidate i; count() when none.
  std::size_t firstGood(std::size_t i) const { return firstGood_[i]; }
  std::size_t count() const { return stringEnds_.size(); }
  std::size_t stringEnd(std::size_t i) const { return stringEnds_[i]; }
  std::size_t nextRecord(std::size_t i) const { return nextRecord_[i]; }

 private:
  // REQUIRES: every candidate after `at` is decided.
  bool readsToEnd(std::size_t at) const {
    if (at == text_.size()) return true;
    std::string_view code;
    const std::size_t stringStart = readRecordStart(text_, at, code, nullptr);
    return stringStart != kNone && firstGood_[firstEndFrom(stringStart)] != count();
  }

  std::string_view text_;
  // Each double quote followed by CR LF and the heading; for each, where the
  // record after it starts (kNone when its record's rest does not read), and
  // the first good candidate from it on.
  std::vector<std::size_t> stringEnds_;
  std::vector<std::size_t> nextRecord_;
  std::vector<std::size_t> firstGood_;
};

void appendEventStep(std::string& script, std::string_view code, std::string_view written,
                     const TextDisplay& display) {
  script += "event ";
  script += code;
  script += ' ';
  script += display.quoted(stringParameter(written));
}

}  // namespace

ScriptFromRecord scriptFromRecord(std::string_view record, const std::string& name,
                                  const TextDisplay& display) {
  LineNumbers lines(record);
  const auto fail = [&](std::size_t at, std::string_view message) {
    throw ScriptError(name, lines.of(at), message);
  };
  const auto lineOf = [&](std::size_t at) { return std::to_string(lines.of(at)); };
  ScriptFromRecord result;
  const auto warn = [&](std::size_t at, const Remark& warning) {
    result.warnings.push_back(fileLineMessage(name, lines.of(at), remarkLine(warning, display)));
  };
  for (std::size_t lf = record.find('\n'); lf != kNone; lf = record.find('\n', lf + 1)) {
    if (lf == 0 || record[lf - 1] != '\r') {
      fail(lf,
           "this line ends in LF alone; the plug-in ends every line, and writes every LF "
           "in a string parameter, as CR LF");
    }
  }
  const Readings readings(record);
  // The script is about as long as the record, shorter unless its strings
  // need many escapes: one allocation rather than a copy at each doubling.
  result.script.reserve(record.size());
  result.script = "comment quillmark_start_record\n";
  Fault why;
  for (std::size_t at = 0; at < record.size();) {
    std::string_view code;
    const std::size_t stringStart = readRecordStart(record, at, code, &why);
    if (stringStart == kNone) fail(why.at, why.message);
    const std::size_t first = readings.firstEndFrom(stringStart);
    if (first == readings.count()) {
      fail(stringStart,
           "the string parameter that starts here never ends: no double quote after it is "
           "followed by a line end and the line 'Number parameters:' (the record is cut short, "
           "or that line is not as the plug-in writes it)");
    }
    const std::size_t chosen = readings.firstGood(first);
    if (chosen == readings.count()) {
      // No reading gets to the end of the file: follow the plainest one, the
      // string's first end, to the fault it meets.
      const std::size_t next =
          readRecordRest(record, readings.stringEnd(first), &why, [](std::string_view) {});
      if (next == kNone) fail(why.at, why.message);
      at = next;
      continue;
    }
    const std::size_t stringEnd = readings.stringEnd(chosen);
    if (chosen != first) {
      warn(stringStart,
           remark("record-string-end-chosen",
                  {kStringEndText, lineOf(readings.stringEnd(first)), lineOf(stringEnd)}));
    }
    appendEventStep(result.script, code, record.substr(stringStart, stringEnd - stringStart),
                    display);
    readRecordRest(record, stringEnd, nullptr, [&](std::string_view value) {
      result.script += ' ';
      result.script += value;
    });
    result.script += '\n';
    at = readings.nextRecord(chosen);
  }
  // The game shuts down: recording ends as the record did, and a replay
  // leaves nothing on that an author would be warned about.
  result.script += "exit\n";
  return result;
}

ScriptFromRecord scriptFromRecordFile(const std::string& path, const TextDisplay& display,
                                      const CodePage* codePage) {
  ScriptFromRecord result =
      scriptFromRecord(recordBytes(readAuthorFile(path), path, codePage), path, display);
  if (codePage != nullptr) {
    // Saved as the author saves a script for this game, and declared so: it
    // runs in the same code page with no option. The display shows only text
    // that the code page gives back as the same bytes.
    result.script = codingDeclaration(codePage->number()) + gameBytes(result.script, codePage);
  }
  return result;
}

}  // namespace quillmark::harness
