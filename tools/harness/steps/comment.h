// The step 'comment': a comment line, handed to the plug-in (onComment) with
// the host's parse of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/host_comment.h"
#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

using simulation::ParsedComment;

class CommentStep : public Step {
 public:
  // written: the raw text as the author wrote it, before it was put in the
  // game's code page (codePage; null: none); afterColonBytes: how many of the
  // game's bytes the character written after the first colon takes (0 for
  // none). REQUIRES: codePage outlives the step.
  CommentStep(std::size_t line, ParsedComment parsed, std::string_view written,
              std::size_t afterColonBytes, const CodePage* codePage)
      : Step(line),
        parsed_(std::move(parsed)),
        afterColonBytes_(afterColonBytes),
        codePage_(codePage) {
    if (written != parsed_.rawText) written_ = simulation::parseComment(written);
  }
  StepData reading() const override;
  std::vector<Remark> check() const override;
  bool checkNeedsRules() const override { return true; }
  void run(StepRun& run, StepResult& result) const override;

  const ParsedComment& parsed() const { return parsed_; }

 private:
  ParsedComment parsed_;
  // The same parse of the text as its author wrote it; none when it is the
  // raw text, as without a code page.
  std::optional<ParsedComment> written_;
  std::size_t afterColonBytes_;
  const CodePage* codePage_;
};

std::unique_ptr<Step> readComment(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
