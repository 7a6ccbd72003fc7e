// The step 'title': the host sets up its title screen (onInitTitleScreen).
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class TitleScreenStep : public Step {
 public:
  using Step::Step;
  StepData reading() const override { return TitleResult{}; }
  void run(StepRun& run, StepResult& result) const override;
};

std::unique_ptr<Step> readTitle(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
