// The record file expectation.
#include "tools/harness/steps/expect_record.h"

#include "engine/recorder.h"
#include "tools/harness/steps/expect_line.h"

namespace quillmark::harness {
namespace {

using record_text::kLineEnd;

// One record line as the transcript shows it, after "| ".
std::string recordLineShown(std::string_view line, const TextDisplay& display) {
  std::string out = "|";
  if (!line.empty()) out += ' ';
  display.appendEscaped(out, line, false);
  return out;
}

}  // namespace

std::string ExpectRecordStep::heading(const TextDisplay&) const {
  return std::string(kind()) + ", checked once the plug-in is unloaded\n";
}

bool ExpectRecordStep::addRecordLine(std::string_view text, const std::string& path,
                                     std::size_t line, const GameEncoding& game) {
  if (!bytes_) return false;
  text = text.substr(text.find('|') + 1);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  LineReader reader(text, path, line, game);
  reader.setStep("expect record");
  *bytes_ += reader.escapedText();
  *bytes_ += kLineEnd;
  return true;
}

std::unique_ptr<Step> readExpect(LineReader& reader, std::size_t line, const Step* previous) {
  if (reader.restIs({"record"})) return std::make_unique<ExpectRecordStep>(line, std::string());
  if (reader.restIs({"no", "record"}))
    return std::make_unique<ExpectRecordStep>(line, std::nullopt);
  return readExpectLine(reader, line, previous);
}

std::vector<std::string_view> recordLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find(kLineEnd);
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + kLineEnd.size());
  }
  return lines;
}

std::string recordLinesText(std::string_view bytes, const TextDisplay& display) {
  const std::vector<std::string_view> lines = recordLines(bytes);
  const bool endsInLineEnd = bytes.empty() || bytes.ends_with(kLineEnd);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "  " + recordLineShown(lines[i], display);
    if (i + 1 == lines.size() && !endsInLineEnd) out += "   (no line end)";
    out += "\n";
  }
  return out;
}

std::string recordDifference(std::string_view wanted, std::string_view got,
                             const TextDisplay& display) {
  const std::vector<std::string_view> wantedLines = recordLines(wanted);
  const std::vector<std::string_view> gotLines = recordLines(got);
  for (std::size_t i = 0; i < wantedLines.size() || i < gotLines.size(); ++i) {
    const std::string where = "record line " + std::to_string(i + 1) + ": ";
    if (i >= gotLines.size()) {
      return where + "wanted " + recordLineShown(wantedLines[i], display) +
             ", but the record file ends before it";
    }
    if (i >= wantedLines.size()) {
      return where + "got " + recordLineShown(gotLines[i], display) +
             ", but the expected record ends before it";
    }
    if (wantedLines[i] != gotLines[i]) {
      return where + "wanted " + recordLineShown(wantedLines[i], display) + ", got " +
             recordLineShown(gotLines[i], display);
    }
  }
  return "the last line's end";
}

}  // namespace quillmark::harness
