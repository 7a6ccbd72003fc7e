// The step 'expect record' (with the record file's lines after it, each "| "
// and the line in the script's escapes) or 'expect no record': checked once
// the plug-in is unloaded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class ExpectRecordStep : public Step {
 public:
  // bytes: what the record file must hold; none for no record file.
  ExpectRecordStep(std::size_t line, std::optional<std::string> bytes)
      : Step(line), bytes_(std::move(bytes)) {}
  std::string_view kind() const override { return bytes_ ? "expect record" : "expect no record"; }
  void run(StepRun&, StepResult&) const override {}
  std::string heading(const TextDisplay&) const override;
  const std::optional<std::string>* recordExpected() const override { return &bytes_; }
  bool addRecordLine(std::string_view text, const std::string& path, std::size_t line,
                     const GameEncoding& game) override;

 private:
  std::optional<std::string> bytes_;
};

// The 'expect' keyword: 'expect record', 'expect no record', or an expected line.
std::unique_ptr<Step> readExpect(LineReader& reader, std::size_t line, const Step* previous);

// How the record file's lines are shown, each "  |", a blank and the line in
// the script's escapes: what an 'expect record' step reads back.
std::string recordLinesText(std::string_view bytes, const TextDisplay& display);

// The record file's lines, split at CR LF.
std::vector<std::string_view> recordLines(std::string_view bytes);

// Where an expected record file first differs from the one written.
std::string recordDifference(std::string_view wanted, std::string_view got,
                             const TextDisplay& display);

}  // namespace quillmark::harness
