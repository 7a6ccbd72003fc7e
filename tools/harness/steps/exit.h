// The step 'exit': the host shuts down (onExit).
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class ExitStep : public Step {
 public:
  using Step::Step;
  StepData reading() const override { return ExitResult{}; }
  void run(StepRun& run, StepResult& result) const override;
};

std::unique_ptr<Step> readExit(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
