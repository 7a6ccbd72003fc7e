// The title screen step.
#include "tools/harness/steps/title.h"

#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {

// Calls onInitTitleScreen through callPlugin, so a crash is reported as this step's; only when the
// rules are known does result get their remarks and the predicted state.
void TitleScreenStep::run(StepRun& run, StepResult& result) const {
  run.callPlugin([&] { run.plugin().onInitTitleScreen(); });
  if (RulesModel* rules = run.rules()) {
    result.remarks = rules->titleScreen(result.line);
    result.state = rules->predicted();
  }
}

// A 'title' line holds nothing after its word, which expectEnd checks; the reading state is left
// as it was.
std::unique_ptr<Step> readTitle(LineReader& reader, std::size_t line, ScriptReading&) {
  reader.expectEnd();
  return std::make_unique<TitleScreenStep>(line);
}

}  // namespace quillmark::harness
