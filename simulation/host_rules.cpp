// The host's rules for onEventCommand, checked against the simulated host's list
// of the routine calls.
#include "simulation/host_rules.h"

#include <algorithm>

namespace quillmark::simulation {

HostRulesCheck::HostRulesCheck(const SimulatedHost& host, const ScriptLine& line,
                               std::size_t entries)
    : host_(host), before_(line), entries_(entries), callsBefore_(host.calls().size()) {}

namespace {

consteval const HostRule& rule(std::string_view id) {
  for (const HostRule& each : kHostRules) {
    if (each.id == id) return each;
  }
  throw "no host rule has this id";
}

}  // namespace

std::vector<HostRule> HostRulesCheck::breaches(const ScriptLine& after) const {
  std::vector<HostRule> broken;
  // Each rule named by its id through rule(), which does not compile a misspelt one.
  const auto breach = [&](const HostRule& found) {
    if (std::find(broken.begin(), broken.end(), found) == broken.end()) broken.push_back(found);
  };
  if (after.untouched0 != before_.untouched0 || after.untouched8 != before_.untouched8) {
    breach(rule("untouched-bytes-written"));
  }
  if (after.code != before_.code) breach(rule("code-changed"));
  if (after.parameterCount != before_.parameterCount || after.parameters != before_.parameters) {
    breach(rule("parameter-array-changed"));
  }
  if (!host_.guardsIntact(before_.parameters, entries_)) {
    breach(rule("written-outside-parameters"));
  }

  // Whether the field holds a string, as the routine calls left it: a set is
  // allowed only once the field is empty, and a release only while it is not.
  // field is what the field must hold when the next call enters: the host's
  // routines are the only ones that change it.
  bool fieldHoldsString = before_.stringParameter != 0;
  HostAddress field = before_.stringParameter;
  const auto changedOutsideRoutines = [&] { breach(rule("string-changed-outside-routines")); };
  const std::vector<HostRoutineCall>& calls = host_.calls();
  for (std::size_t i = callsBefore_; i < calls.size(); ++i) {
    const HostRoutineCall& call = calls[i];
    if (call.field != &after.stringParameter) {
      breach(rule("routine-on-other-field"));
      continue;  // says nothing about the line's own field
    }
    if (call.fieldBefore != field) changedOutsideRoutines();
    if (call.routine == HostRoutine::release) {
      if (call.fieldBefore == 0) breach(rule("release-on-empty-field"));
      fieldHoldsString = false;
      field = 0;
    } else {
      if (call.fieldBefore != 0 || fieldHoldsString) {
        breach(rule("set-on-field-not-emptied"));
      }
      if (call.count < 1) breach(rule("set-with-no-bytes"));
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
