// The event step.
#include "tools/harness/steps/event.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "host/host_string.h"
#include "host/structures.h"
#include "simulation/host_rules.h"
#include "simulation/host_structures.h"
#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {

void EventStep::run(StepRun& run, StepResult& result) const {
  simulation::SimulatedHost& host = run.host();
  // The line is built in host memory, so the plug-in gets it, and may change it, where a host
  // would keep it.
  ScriptLine* line =
      simulation::inHostMemory(simulation::scriptLine(line_.code, line_.text, line_.parameters));
  // This copy is taken before the callback, and the after line takes its parameter values from it.
  const ScriptLine before = *line;
  // This is set up on the line before the plug-in sees it, and its breaches are asked for on the
  // changed line below.
  const simulation::HostRulesCheck hostRules(host, *line, line_.parameters.size());
  std::vector<Remark> remarks;
  std::optional<PredictedState> stateBefore;
  // The state before and the rules model's remarks are taken before the callback, so they reflect
  // the line as the host handed it over.
  if (RulesModel* rules = run.rules()) {
    stateBefore = rules->predicted();
    remarks = rules->event(line_, run.recordFolderPresent());
  }
  EventResult& gave = std::get<EventResult>(result.data);
  run.callPlugin([&] { gave.returned = run.plugin().onEventCommand(line); });
  // The model is told the line as the plug-in left it.
  if (RulesModel* rules = run.rules()) rules->recorded(*line);
  gave.after = EventLine{line->code, std::string(hostStringView(line->stringParameter)),
                         simulation::parameterValues(before.parameters, before.parameterCount)};
  // Every host routine the plug-in called is kept with the byte count it passed.
  for (const simulation::HostRoutineCall& call : host.calls()) {
    gave.calls.push_back({call.routine, call.count});
  }
  // Host rule breaches come first in the remarks, then the model's own.
  for (const simulation::HostRule& rule : hostRules.breaches(*line)) {
    result.remarks.push_back(remark(rule));
  }
  for (Remark& remark : remarks) result.remarks.push_back(std::move(remark));
  // The running index going back to 5, the overwrite spent: shown when the
  // line changed the state.
  if (RulesModel* rules = run.rules(); rules && rules->predicted() != stateBefore) {
    result.state = rules->predicted();
  }
  // An expected line step after this one compares against this line.
  run.lastLine = gave.after;
}

EventLine readEventLine(LineReader& reader) {
  EventLine line;
  line.code = reader.int32("the code");
  line.text = reader.quotedString();
  line.parameters.reserve(reader.wordsLeft());
  constexpr std::string_view kParameter = "numeric parameter ";
  // This holds the prefix plus up to 20 digits, enough for any size_t, so each number can be named
  // in a failure message.
  std::array<char, kParameter.size() + 20> name;
  std::copy(kParameter.begin(), kParameter.end(), name.begin());
  while (!reader.atEnd()) {
    // A remark here would be read as the next number; said plainly, since an
    // author used to remarks at a line's end meets this first.
    if (reader.rest().front() == '#') {
      reader.fail("a remark after the line's parameters, which would be read as one; " +
                  std::string(kRemarksOwnLine));
    }
    // This names the parameter by its 1-based place: reading the third gives "numeric parameter
    // 3".
    const char* nameEnd = std::to_chars(name.data() + kParameter.size(), name.data() + name.size(),
                                        line.parameters.size() + 1)
                              .ptr;
    line.parameters.push_back(reader.int32(
        std::string_view(name.data(), static_cast<std::size_t>(nameEnd - name.data()))));
  }
  return line;
}

std::unique_ptr<Step> readEvent(LineReader& reader, std::size_t line, ScriptReading& reading) {
  auto step = std::make_unique<EventStep>(line, readEventLine(reader));
  // This is left in reading so that an expected line that follows can find the event whose line it
  // checks.
  reading.lineAfter = step.get();
  return step;
}

}  // namespace quillmark::harness
