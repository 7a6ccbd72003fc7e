// The step 'exit': the host shuts down (onExit).
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class ExitStep : public Step {
 public:
  using Step::Step;
  std::string_view kind() const override { return "exit"; }
  void run(StepRun& run, StepResult& result) const override;
  std::string heading(const TextDisplay&) const override { return "exit\n"; }
};

std::unique_ptr<Step> readExit(LineReader& reader, std::size_t line, const Step* previous);

}  // namespace quillmark::harness
