// The step 'title': the host sets up its title screen (onInitTitleScreen).
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class TitleScreenStep : public Step {
 public:
  using Step::Step;
  std::string_view kind() const override { return "title"; }
  void run(StepRun& run, StepResult& result) const override;
  std::string heading(const TextDisplay&) const override { return "title screen\n"; }
};

std::unique_ptr<Step> readTitle(LineReader& reader, std::size_t line, const Step* previous);

}  // namespace quillmark::harness
