// The exit step.
#include "tools/harness/steps/exit.h"

#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {

void ExitStep::run(StepRun& run, StepResult&) const {
  // The plug-in is told first, and the rules model then follows the shutdown.
  run.callPlugin([&] { run.plugin().onExit(); });
  if (RulesModel* rules = run.rules()) rules->exit();
}

std::unique_ptr<Step> readExit(LineReader& reader, std::size_t line, ScriptReading&) {
  // Nothing may follow the keyword on an exit line.
  reader.expectEnd();
  return std::make_unique<ExitStep>(line);
}

}  // namespace quillmark::harness
