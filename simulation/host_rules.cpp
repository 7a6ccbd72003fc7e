// The host's rules for onEventCommand, checked against the simulated host's list
// of the routine calls.
#include "simulation/host_rules.h"

#include <algorithm>

namespace quillmark::simulation {

HostRulesCheck::HostRulesCheck(const SimulatedHost& host, const ScriptLine& line,
                               std::size_t entries)
    : host_(host), before_(line), entries_(entries), callsBefore_(host.calls().size()) {}

std::vector<std::string_view> HostRulesCheck::breaches(const ScriptLine& after) const {
  std::vector<std::string_view> broken;
  const auto breach = [&](std::string_view rule) {
    if (std::find(broken.begin(), broken.end(), rule) == broken.end()) broken.push_back(rule);
  };
  if (after.untouched0 != before_.untouched0 || after.untouched8 != before_.untouched8) {
    breach("the plug-in wrote into bytes of the line it must not touch");
  }
  if (after.code != before_.code) breach("the plug-in changed the line's code");
  if (after.parameterCount != before_.parameterCount || after.parameters != before_.parameters) {
    breach("the plug-in changed the line's parameter count or array");
  }
  if (!host_.guardsIntact(before_.parameters, entries_)) {
    breach("the plug-in wrote outside the line's numeric parameters");
  }

  // Whether the field holds a string, as the routine calls left it: a set is
  // allowed only once the field is empty, and a release only while it is not.
  // field is what the field must hold when the next call enters: the host's
  // routines are the only ones that change it.
  bool fieldHoldsString = before_.stringParameter != 0;
  HostAddress field = before_.stringParameter;
  const auto changedOutsideRoutines = [&] {
    breach("the plug-in changed the line's string parameter other than through the host routines");
  };
  const std::vector<HostRoutineCall>& calls = host_.calls();
  for (std::size_t i = callsBefore_; i < calls.size(); ++i) {
    const HostRoutineCall& call = calls[i];
    if (call.field != &after.stringParameter) {
      breach("a host routine was called on a field other than the line's string parameter");
      continue;  // says nothing about the line's own field
    }
    if (call.fieldBefore != field) changedOutsideRoutines();
    if (call.routine == HostRoutine::release) {
      if (call.fieldBefore == 0) breach("releaseHostString was called on an empty field");
      fieldHoldsString = false;
      field = 0;
    } else {
      if (call.fieldBefore != 0 || fieldHoldsString) {
        breach("setHostString was called on a field not emptied first");
      }
      if (call.count < 1) breach("setHostString was called with fewer than 1 byte");
      fieldHoldsString = true;
      // The address the set left is the simulated host's; whatever the field holds
      // after the last set is taken as it.
      field = after.stringParameter;
    }
  }
  if (after.stringParameter != field) changedOutsideRoutines();
  return broken;
}

}  // namespace quillmark::simulation
