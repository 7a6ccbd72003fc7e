// The checks of the readers' fuzz targets: the record of event lines made by
// the plug-in's own formatting, and a script run as far as recording goes by
// the engine's own comment commands.
#include "reader_checks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/callbacks.h"
#include "engine/for_checks.h"
#include "engine/plugin_state.h"
#include "host/structures.h"
#include "simulation/host_structures.h"
#include "simulation/simulated_host.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/steps/comment.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/exit.h"
#include "tools/harness/steps/script.h"

namespace quillmark::fuzz {
namespace {

// Passed to scriptFromRecord as the record's name; namedLine finds a warning's line only when the
// warning starts with it.
constexpr std::string_view kRecordName = "fuzz-record.txt";

// A failed step lets its failure through: the fuzzer reports it.
void runStep(auto&& step) {
  // Runs the step with no catch, so a thrown failure leaves the check uncaught and the fuzzer
  // reports it.
  step();
}

// Where two byte strings first differ, for the finding's message.
std::string firstDifference(std::string_view a, std::string_view b) {
  // With one string a prefix of the other, this is the shorter length: "abc" against "abd" gives
  // "from byte 2 of 3 and 3: c | d".
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  std::string out = "from byte " + std::to_string(at) + " of " + std::to_string(a.size()) +
                    " and " + std::to_string(b.size()) + ": ";
  // At most 40 bytes of each side, escaped so the message stays on one line.
  harness::appendEscaped(out, a.substr(at, 40), true);
  out += " | ";
  harness::appendEscaped(out, b.substr(at, 40), true);
  return out;
}

}  // namespace

std::shared_ptr<const harness::CodePage> codePageChoice(std::uint8_t choice) {
  // Each code page is opened at its first choice and kept for the whole process.
  static std::vector<std::shared_ptr<const harness::CodePage>> opened(codePages().size());
  // 0 means no code page; 1 to the count pick codePages() in order, so the code page target passes
  // 1 + choice.
  const std::size_t n = choice % (codePages().size() + 1);
  if (n == 0) return nullptr;
  if (!opened[n - 1]) opened[n - 1] = harness::openCodePage(codePages()[n - 1].number);
  return opened[n - 1];
}

void require(bool holds, std::string_view what) {
  if (holds) return;
  // The broken invariant goes to stderr before abort, which the fuzzer records as a crash.
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::string recordOf(const std::vector<EventLineData>& lines) {
  simulation::SimulatedHost::instance().reset();
  std::string record;
  for (const EventLineData& line : lines) {
    // Each line's record is appended, in order, by the plug-in's own formatRecord, with the line
    // built in the simulated host, which is reset before and after.
    formatRecord(simulation::scriptLine(line.code, line.stringParameter, line.parameters), record);
  }
  simulation::SimulatedHost::instance().reset();
  return record;
}

std::vector<EventLineData> recordedLines(const std::string& script,
                                         const harness::CodePage* codePage) {
  harness::EventScript parsed;
  try {
    parsed = harness::parseEventScript(script, "fuzz-from-record.events", codePage);
  } catch (const harness::ScriptError& e) {
    // A script made from a record must parse; a parse error is a finding, not an input to skip.
    require(false, std::string("the script made from a record reads: ") + e.what());
  }
  // A fresh state, so recording starts as at load and only the script's comment commands switch
  // it.
  PluginState state;
  std::vector<EventLineData> recorded;
  for (const std::unique_ptr<harness::Step>& step : parsed.steps) {
    if (const auto* commentStep = dynamic_cast<const harness::CommentStep*>(step.get())) {
      const harness::ParsedComment& comment = commentStep->parsed();
      // Numbers the comment lacks are passed as 0.0.
      const CommentData data =
          simulation::commentData(comment.commandName, comment.parameterCount,
                                  comment.numbers.empty() ? 0.0 : comment.numbers[0],
                                  comment.numbers.size() > 1 ? comment.numbers[1] : 0.0);
      handleComment(state, comment.rawText.c_str(), data, [](auto&& f) { runStep(f); });
    } else if (const auto* event = dynamic_cast<const harness::EventStep*>(step.get())) {
      require(state.recording, "each event step of a script made from a record is recorded");
      const harness::EventLine& line = event->eventLine();
      recorded.push_back({line.code, line.text, line.parameters});
    } else {
      require(dynamic_cast<const harness::ExitStep*>(step.get()) != nullptr,
              "a script made from a record holds comment, event and exit steps only");
      // The first exit step ends the replay; any steps after it are ignored.
      break;
    }
  }
  return recorded;
}

void requireRoundTrip(std::string_view record,
                      const std::shared_ptr<const harness::CodePage>& codePage) {
  const harness::TextDisplay display =
      codePage ? harness::TextDisplay::decoding(codePage) : harness::TextDisplay();
  harness::ScriptFromRecord fromRecord;
  try {
    fromRecord = harness::scriptFromRecord(record, std::string(kRecordName), display);
  } catch (const harness::ScriptError& e) {
    require(false, std::string("the record reader reads the plug-in's record: ") + e.what());
  }
  const std::size_t lines = lineCount(record);
  for (const std::string& warning : fromRecord.warnings) {
    const std::size_t line = namedLine(warning, kRecordName);
    // namedLine answers 0 for a message it cannot read, which this check also rejects.
    require(line >= 1 && line <= lines, "a warning names a line of the record: " + warning);
  }
  // Record to script to recorded lines to record again must give the same bytes.
  const std::string again = recordOf(recordedLines(fromRecord.script, codePage.get()));
  require(again == record, "the script made from a record records the same bytes, " +
                               firstDifference(again, record));
}

void requireShownReadsBack(const std::string& shown, std::string_view bytes,
                           const harness::CodePage* codePage) {
  harness::EventScript script;
  try {
    // The shown text is placed as the string parameter of one event line, which must read back as
    // exactly one event step holding the same bytes.
    script = harness::parseEventScript("event 0 " + shown + "\n", "fuzz-shown.events", codePage);
  } catch (const harness::ScriptError& e) {
    require(false, std::string("shown text reads as a string parameter: ") + e.what());
  }
  const auto* event = script.steps.size() == 1
                          ? dynamic_cast<const harness::EventStep*>(script.steps[0].get())
                          : nullptr;
  require(event != nullptr && event->eventLine().text == bytes,
          "shown text reads back as the same bytes: " + shown);
}

std::size_t lineCount(std::string_view text) {
  // An empty text counts as one line, and so does "a"; "a\n" counts as two.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::size_t fileLineCount(std::string_view file) {
  const bool utf16 = file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF");
  const bool bigEndian = utf16 && file[0] == '\xFE';
  const std::size_t width = utf16 ? 2 : 1;
  std::size_t lineFeeds = 0;
  std::size_t carriageReturns = 0;
  // Counting starts after the 2-byte BOM in UTF-16; an odd last byte is not counted.
  for (std::size_t i = utf16 ? 2 : 0; i + width <= file.size(); i += width) {
    const char low = bigEndian ? file[i + 1] : file[i];
    // A UTF-16 unit counts only when its high byte is zero, so U+010A is no LF.
    if (utf16 && (bigEndian ? file[i] : file[i + 1]) != '\0') continue;
    lineFeeds += low == '\n' ? 1 : 0;
    carriageReturns += low == '\r' ? 1 : 0;
  }
  // A file with no LF ends its lines in CR alone.
  return (lineFeeds > 0 ? lineFeeds : carriageReturns) + 1;
}

std::size_t namedLine(std::string_view message, std::string_view name) {
  // Only messages of the form name:N: ... are read: "fuzz-record.txt:3: x" gives 3, anything else
  // 0.
  if (!message.starts_with(name) || !message.substr(name.size()).starts_with(":")) return 0;
  const std::string_view rest = message.substr(name.size() + 1);
  std::size_t line = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
  if (ec != std::errc{} || !std::string_view(end, rest.data() + rest.size()).starts_with(": ")) {
    return 0;
  }
  return line;
}

}  // namespace quillmark::fuzz
