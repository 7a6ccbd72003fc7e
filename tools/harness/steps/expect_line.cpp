// The expected-line step.
#include "tools/harness/steps/expect_line.h"

#include <algorithm>

namespace quillmark::harness {
namespace {

// How many bytes on each side of a difference a string shows.
constexpr std::size_t kContextBytes = 8;

// The bytes of text around byte at, in quotes and escapes; "..." where cut.
std::string around(std::string_view text, std::size_t at, const TextDisplay& display) {
  // The window starts kContextBytes before at, or at 0: for at 20 in a 40-byte text it shows bytes
  // 12 to 27, with "..." on both sides.
  const std::size_t from = at > kContextBytes ? at - kContextBytes : 0;
  std::string out = "\"";
  if (from > 0) out += "...";
  display.appendEscaped(out, text.substr(from, at - from + kContextBytes), true);
  if (at + kContextBytes < text.size()) out += "...";
  out += '"';
  // When one string is a prefix of the other, at is the shorter one's length, and this marks where
  // that string stopped.
  if (at >= text.size()) out += " (ends before that byte)";
  return out;
}

}  // namespace

// Where an expected line first differs from the line that came.
std::string lineDifference(const EventLine& wanted, const EventLine& got,
                           const TextDisplay& display) {
  // The checks run in a fixed order (code, text, parameter count, then each parameter), and only
  // the first that differs is reported.
  if (wanted.code != got.code) {
    return "the code: wanted " + std::to_string(wanted.code) + ", got " + std::to_string(got.code);
  }
  if (wanted.text != got.text) {
    // Both ranges bound the search, so at is never past the shorter text: for "abc" and "abd" it
    // is 2, shown as byte 3.
    const auto mismatch =
        std::mismatch(wanted.text.begin(), wanted.text.end(), got.text.begin(), got.text.end());
    const auto at = static_cast<std::size_t>(mismatch.first - wanted.text.begin());
    return "the string parameter at byte " + std::to_string(at + 1) + ": wanted " +
           around(wanted.text, at, display) + ", got " + around(got.text, at, display);
  }
  if (wanted.parameters.size() != got.parameters.size()) {
    return "the parameter count: wanted " + std::to_string(wanted.parameters.size()) + ", got " +
           std::to_string(got.parameters.size());
  }
  for (std::size_t i = 0; i < wanted.parameters.size(); ++i) {
    if (wanted.parameters[i] != got.parameters[i]) {
      return "parameter " + std::to_string(i + 1) + ": wanted " +
             std::to_string(wanted.parameters[i]) + ", got " + std::to_string(got.parameters[i]);
    }
  }
  return "none";
}

std::vector<std::string> ExpectLineStep::check() const {
  // The plug-in never changes a line's code or how many numeric parameters it has.
  std::vector<std::string> warnings;
  // These are judged against the event step's line as read, before any run, so the warnings come
  // from the script alone.
  const EventLine& event = event_.eventLine();
  const std::string theEvent = "the event on line " + std::to_string(event_.line());
  if (expected_.code != event.code) {
    warnings.push_back("no plug-in changes a line's code, and " + theEvent + " has code " +
                       std::to_string(event.code) + ": this expectation cannot be met");
  }
  if (expected_.parameters.size() != event.parameters.size()) {
    warnings.push_back("no plug-in changes how many numeric parameters a line has, and " +
                       theEvent + " has " + std::to_string(event.parameters.size()) +
                       ": this expectation cannot be met");
  }
  return warnings;
}

// This compares with run.lastLine, the line the last event step left, so every expected line after
// the same event sees the same line.
void ExpectLineStep::run(StepRun& run, StepResult& result) const {
  result.expected = expected_;
  result.after = run.lastLine;
  result.met = expected_ == run.lastLine;
}

std::string ExpectLineStep::heading(const TextDisplay& display) const {
  return "expect " + lineText(expected_, display) + "\n";
}

std::string ExpectLineStep::shown(const StepResult& result, const TextDisplay& display) const {
  // A result with no met value counts as not met.
  if (result.met.value_or(false)) return "  met\n";
  // With no line recorded, the comparison shown is against an empty line.
  const EventLine& actual = result.after.value_or(EventLine{});
  return "  not met: the line is " + lineText(actual, display) + "\n" +
         "  first difference: " + lineDifference(expected_, actual, display) + "\n";
}

std::unique_ptr<Step> readExpectLine(LineReader& reader, std::size_t line, const Step* previous) {
  // Several expected lines may follow one event step; each checks that line.
  const EventStep* event = previous ? previous->lineChecked() : nullptr;
  if (event == nullptr) {
    reader.fail(
        "an expected line must come right after its event step or another expected line "
        "(or write 'expect record' or 'expect no record')");
  }
  return std::make_unique<ExpectLineStep>(line, readEventLine(reader), *event);
}

}  // namespace quillmark::harness
