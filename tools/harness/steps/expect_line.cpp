// The expected-line step.
#include "tools/harness/steps/expect_line.h"

namespace quillmark::harness {

std::vector<Remark> ExpectLineStep::check() const {
  // The plug-in never changes a line's code or how many numeric parameters it has.
  std::vector<Remark> warnings;
  const EventLine& event = event_.eventLine();
  const std::string line = std::to_string(event_.line());
  if (expected_.code != event.code) {
    warnings.push_back(remark("expect-code-never-met", {line, std::to_string(event.code)}));
  }
  if (expected_.parameters.size() != event.parameters.size()) {
    warnings.push_back(
        remark("expect-count-never-met", {line, std::to_string(event.parameters.size())}));
  }
  return warnings;
}

void ExpectLineStep::run(StepRun& run, StepResult& result) const {
  ExpectLineResult& gave = std::get<ExpectLineResult>(result.data);
  gave.actual = run.lastLine;
  gave.met = expected_ == run.lastLine;
}

std::unique_ptr<Step> readExpectLine(LineReader& reader, std::size_t line, ScriptReading& reading) {
  // Several expected lines may follow one event step; each checks that line.
  const EventStep* event = reading.lineBefore;
  reading.lineAfter = event;
  if (event == nullptr) {
    reader.fail(
        "an expected line must come right after its event step or another expected line "
        "(or write 'expect record' or 'expect no record')");
  }
  return std::make_unique<ExpectLineStep>(line, readEventLine(reader), *event);
}

}  // namespace quillmark::harness
