// The step 'comment': a comment line, handed to the plug-in (onComment) with
// the host's parse of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/line_reader.h"
#include "tools/harness/step.h"

namespace quillmark::harness {

// A comment line's raw text and the host's parse of it: the command word
// before the first colon, the comma-separated parameters after it.
struct ParsedComment {
  std::string rawText;
  std::string commandName;
  std::int32_t parameterCount = 0;
  std::vector<double> numbers;  // one per parameter; 0 for a parameter that is no number
  std::vector<std::string> parameterTexts;  // each parameter as written, blanks trimmed
};

// A comment parameter's number as a host reads it (a leading plus sign is
// allowed); none for text that is no number, which the host passes as 0.
std::optional<double> parameterNumber(std::string_view text);

// The host's parse of a comment line's raw text.
// REQUIRES: rawText holds no NUL byte.
ParsedComment parseComment(std::string_view rawText);

class CommentStep : public Step {
 public:
  // written: the raw text as the author wrote it, before it was put in the
  // game's code page.
  CommentStep(std::size_t line, ParsedComment parsed, std::string_view written)
      : Step(line), parsed_(std::move(parsed)) {
    if (written != parsed_.rawText) written_.emplace(written);
  }
  std::string_view kind() const override { return "comment"; }
  std::vector<std::string> check() const override;
  bool checkNeedsRules() const override { return true; }
  void run(StepRun& run, StepResult& result) const override;
  std::string heading(const TextDisplay& display) const override;
  std::string shown(const StepResult& result, const TextDisplay& display) const override;

  const ParsedComment& parsed() const { return parsed_; }

 private:
  ParsedComment parsed_;
  std::optional<std::string> written_;  // none when it is the raw text, as without a code page
};

std::unique_ptr<Step> readComment(LineReader& reader, std::size_t line, const Step* previous);

}  // namespace quillmark::harness
