// The record file expectation.
#include "tools/harness/steps/expect_record.h"

#include "engine/recorder.h"
#include "tools/harness/steps/expect_line.h"

namespace quillmark::harness {

using record_text::kLineEnd;

void ExpectRecordStep::addRecordLine(std::string_view text, const std::string& path,
                                     std::size_t line, const GameEncoding& game) {
  // This drops everything up to the first "|" and one blank after it; without a "|", find gives
  // npos and the whole text is kept.
  text = text.substr(text.find('|') + 1);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  LineReader reader(text, path, line, game);
  // Errors then name the expect record step, and each line's unescaped bytes are added with a CR
  // LF end.
  reader.setStep(ExpectRecordResult::kName);
  *bytes_ += reader.escapedText();
  *bytes_ += kLineEnd;
}

RecordChecked ExpectRecordStep::checkOnceUnloaded(const std::optional<std::string>& record) const {
  // This is met when both are none, as for 'expect no record' with no file, or when the bytes are
  // equal.
  return {this->line(), bytes_, record, record == bytes_};
}

std::unique_ptr<Step> readExpect(LineReader& reader, std::size_t line, ScriptReading& reading) {
  const bool record = reader.restIs({"record"});
  if (!record && !reader.restIs({"no", "record"})) return readExpectLine(reader, line, reading);
  auto step = std::make_unique<ExpectRecordStep>(
      line, record ? std::optional<std::string>(std::string()) : std::nullopt);
  if (record) reading.recordLines = step.get();
  reading.expectsRecord = step.get();
  return step;
}

std::vector<std::string_view> recordLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find(kLineEnd);
    lines.push_back(bytes.substr(0, end));
    // A final CR LF leaves no empty last line: "a\r\nb\r\n" gives two lines.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + kLineEnd.size());
  }
  return lines;
}

}  // namespace quillmark::harness
