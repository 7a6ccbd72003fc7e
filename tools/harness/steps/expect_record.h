// The step 'expect record' (with the record file's lines after it, each "| "
// and the line in the script's escapes) or 'expect no record': it reads its
// own "|" lines, and is checked once the plug-in is unloaded, when the record
// file is whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

// An 'expect record' or 'expect no record' step, checked.
struct RecordChecked {
  std::size_t line;                     // the step's
  std::optional<std::string> expected;  // none for 'expect no record'
  std::optional<std::string> actual;    // the record file, if there is one
  bool met = false;
};

class ExpectRecordStep : public Step {
 public:
  // bytes: what the record file must hold; none for no record file.
  ExpectRecordStep(std::size_t line, std::optional<std::string> bytes)
      : Step(line), bytes_(std::move(bytes)) {}
  StepData reading() const override { return ExpectRecordResult{bytes_}; }
  // Nothing until the plug-in is unloaded: checkOnceUnloaded.
  void run(StepRun&, StepResult&) const override {}

  // Takes a "| ..." line after 'expect record'. game: how the text is given
  // to the plug-in. Throws ScriptError for a bad line.
  void addRecordLine(std::string_view text, const std::string& path, std::size_t line,
                     const GameEncoding& game);

  // The check, given the record file the plug-in left, if any.
  RecordChecked checkOnceUnloaded(const std::optional<std::string>& record) const;

  const std::optional<std::string>& recordExpected() const { return bytes_; }

 private:
  std::optional<std::string> bytes_;
};

// The 'expect' keyword: 'expect record', 'expect no record', or an expected line.
std::unique_ptr<Step> readExpect(LineReader& reader, std::size_t line, ScriptReading& reading);

// The record file's lines, split at CR LF.
std::vector<std::string_view> recordLines(std::string_view bytes);

}  // namespace quillmark::harness
