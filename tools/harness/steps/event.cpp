// The event step.
#include "tools/harness/steps/event.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "host/host_string.h"
#include "host/records.h"
#include "simulation/host_rules.h"
#include "simulation/host_structures.h"
#include "tools/harness/rules_model.h"
#include "tools/harness/script_checks.h"

namespace quillmark::harness {
namespace {

// What an event step changed: ", the code, parameter 2", empty for nothing.
std::string changes(const EventLine& before, const EventLine& after) {
  std::string changed;
  if (after.code != before.code) changed += ", the code";
  if (after.text != before.text) changed += ", the string parameter";
  for (std::size_t i = 0; i < after.parameters.size() && i < before.parameters.size(); ++i) {
    if (after.parameters[i] != before.parameters[i]) {
      changed += ", parameter " + std::to_string(i + 1);
    }
  }
  return changed;
}

std::string routineCalls(const std::vector<RoutineCallSeen>& calls) {
  std::string out = "  host routines:";
  const char* separator = " ";
  for (const RoutineCallSeen& call : calls) {
    out += separator;
    if (call.routine == simulation::HostRoutine::release) {
      out += "releaseHostString";
    } else {
      out += "setHostString " + std::to_string(call.count) + " bytes";
    }
    separator = ", ";
  }
  return out + "\n";
}

}  // namespace

void EventStep::run(StepRun& run, StepResult& result) const {
  simulation::SimulatedHost& host = run.host();
  ScriptLine* line =
      simulation::inHostMemory(simulation::scriptLine(line_.code, line_.text, line_.parameters));
  const ScriptLine before = *line;
  const simulation::HostRulesCheck hostRules(host, *line, line_.parameters.size());
  std::vector<Remark> remarks;
  std::string stateBefore;
  if (RulesModel* rules = run.rules()) {
    stateBefore = rules->stateText();
    remarks = rules->event(line_, run.recordFolderPresent());
  }
  result.callback = "onEventCommand";
  result.before = line_;
  run.callPlugin("onEventCommand", [&] { result.returned = run.plugin().onEventCommand(line); });
  if (RulesModel* rules = run.rules()) rules->recorded(*line);
  result.after = EventLine{line->code, std::string(hostStringView(line->stringParameter)),
                           simulation::parameterValues(before.parameters, before.parameterCount)};
  for (const simulation::HostRoutineCall& call : host.calls()) {
    result.calls.push_back({call.routine, call.count});
  }
  for (const std::string_view rule : hostRules.breaches(*line)) {
    result.remarks.push_back({RemarkKind::breach, std::string(rule)});
  }
  for (Remark& remark : remarks) result.remarks.push_back(std::move(remark));
  // The running index going back to 5, the overwrite spent: shown when the
  // line changed the state.
  if (RulesModel* rules = run.rules(); rules && rules->stateText() != stateBefore) {
    result.state = rules->stateText();
  }
  run.lastLine = *result.after;
}

std::string EventStep::heading(const TextDisplay& display) const {
  return "event " + lineText(line_, display);
}

std::string EventStep::shown(const StepResult& result, const TextDisplay& display) const {
  std::string out = result.returned.value_or(false) ? " -> true\n" : " -> false\n";
  const EventLine& after = result.after.value_or(line_);
  const std::string changed = changes(line_, after);
  if (changed.empty()) {
    out += "  unchanged\n";
  } else {
    out += "  now " + lineText(after, display) + "\n";
    out += "  changed" + changed.substr(1) + "\n";
  }
  if (!result.calls.empty()) out += routineCalls(result.calls);
  return out;
}

EventLine readEventLine(LineReader& reader) {
  EventLine line;
  line.code = reader.int32("the code");
  line.text = reader.quotedString();
  line.parameters.reserve(reader.wordsLeft());
  constexpr std::string_view kParameter = "numeric parameter ";
  std::array<char, kParameter.size() + 20> name;
  std::copy(kParameter.begin(), kParameter.end(), name.begin());
  while (!reader.atEnd()) {
    // A remark here would be read as the next number; said plainly, since an
    // author used to remarks at a line's end meets this first.
    if (reader.rest().front() == '#') {
      reader.fail("a remark after the line's parameters, which would be read as one; " +
                  std::string(kRemarksOwnLine));
    }
    const char* nameEnd = std::to_chars(name.data() + kParameter.size(), name.data() + name.size(),
                                        line.parameters.size() + 1)
                              .ptr;
    line.parameters.push_back(reader.int32(
        std::string_view(name.data(), static_cast<std::size_t>(nameEnd - name.data()))));
  }
  return line;
}

std::unique_ptr<Step> readEvent(LineReader& reader, std::size_t line, const Step*) {
  return std::make_unique<EventStep>(line, readEventLine(reader));
}

}  // namespace quillmark::harness
