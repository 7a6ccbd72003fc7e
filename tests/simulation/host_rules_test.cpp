// The host's rules checker: each rule a plug-in can break is found, once, and
// a plug-in that keeps them all gets no breach.
#include "simulation/host_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "host/host_address.h"
#include "simulation/host_structures.h"

namespace quillmark::simulation {
namespace {

// A stray write past the parameters, past the sanitizer: the guard words are
// poisoned, and finding the write is the checker's job here.
__attribute__((no_sanitize("address"))) void writeWord(HostAddress parameters, std::size_t i) {
  *(static_cast<volatile std::int32_t*>(hostPointer<std::int32_t>(parameters)) + i) = 0;
}

// One case: a name for the trace, what the plug-in does to the line, and the breach texts
// expected, in the order the checker reports them.
struct RulesCase {
  const char* what;
  std::function<void(ScriptLine&, SimulatedHost&)> plugin;  // what the plug-in does to the line
  // Empty when the behaviour keeps every rule.
  std::vector<std::string_view> breaches;
};

TEST(HostRulesTest, FindsEachBrokenRuleOnce) {
  const RulesCase cases[] = {
      {"replaces the string as a host allows",
       [](ScriptLine& line, SimulatedHost& host) {
         // Release and then set, on the line's own field, is the one way to replace the string
         // without a breach.
         host.recordRelease(&line.stringParameter);
         host.recordSet(&line.stringParameter, "new", 3);
       },
       {}},
      {"changes parameter values",
       [](ScriptLine& line, SimulatedHost&) { hostPointer<std::int32_t>(line.parameters)[1] = 9; },
       {}},
      {"sets without releasing",
       [](ScriptLine& line, SimulatedHost& host) { host.recordSet(&line.stringParameter, "x", 1); },
       {"setHostString was called on a field not emptied first"}},
      {"releases twice",
       [](ScriptLine& line, SimulatedHost& host) {
         // The first release empties the field, so the second one finds it empty.
         host.recordRelease(&line.stringParameter);
         host.recordRelease(&line.stringParameter);
       },
       {"releaseHostString was called on an empty field"}},
      {"sets nothing",
       [](ScriptLine& line, SimulatedHost& host) {
         host.recordRelease(&line.stringParameter);
         // A zero length counts as fewer than one byte, so a set must pass at least one.
         host.recordSet(&line.stringParameter, "", 0);
       },
       {"setHostString was called with fewer than 1 byte"}},
      {"calls a routine on another field",
       [](ScriptLine&, SimulatedHost& host) {
         // A field that is not the line's string parameter; making it static keeps its address
         // valid for the host to log.
         static HostAddress elsewhere = 0;
         host.recordSet(&elsewhere, "x", 1);
       },
       {"a host routine was called on a field other than the line's string parameter"}},
      {"empties the field itself",
       [](ScriptLine& line, SimulatedHost&) { line.stringParameter = 0; },
       {"the plug-in changed the line's string parameter other than through the host routines"}},
      {"empties the field itself, then sets",
       [](ScriptLine& line, SimulatedHost& host) {
         // Two breaches: the field was changed by hand, and the set still counts as on a field not
         // emptied first. So emptying comes only from a release, not from the field's value.
         line.stringParameter = 0;
         host.recordSet(&line.stringParameter, "x", 1);
       },
       {"the plug-in changed the line's string parameter other than through the host routines",
        "setHostString was called on a field not emptied first"}},
      {"touches bytes 0-3 and 8-11",
       [](ScriptLine& line, SimulatedHost&) {
         line.untouched0 = 1;
         line.untouched8 = 2;
       },
       {"the plug-in wrote into bytes of the line it must not touch"}},
      {"changes the code and the count",
       [](ScriptLine& line, SimulatedHost&) {
         // Two rules are broken, and each is reported once, with the code before the count.
         line.code = 7;
         line.parameterCount = 3;
       },
       {"the plug-in changed the line's code",
        "the plug-in changed the line's parameter count or array"}},
      {"writes past the last parameter",
       [](ScriptLine& line, SimulatedHost&) { writeWord(line.parameters, 2); },
       {"the plug-in wrote outside the line's numeric parameters"}},
  };
  SimulatedHost& host = SimulatedHost::instance();
  for (const RulesCase& c : cases) {
    SCOPED_TRACE(c.what);
    host.reset();
    ScriptLine line = scriptLine(101, "held", {1, 2});
    // Built before the plug-in acts, so later changes are measured against the line as it stands
    // here with its two parameters.
    const HostRulesCheck check(host, line, 2);
    c.plugin(line, host);
    std::vector<std::string_view> texts;
    // Only the texts are compared, so the rules, their count and their order must all match
    // exactly.
    for (const HostRule& rule : check.breaches(line)) texts.push_back(rule.text);
    EXPECT_EQ(texts, c.breaches);
  }
  // Reset once more so the last case's logged calls do not carry into other tests.
  host.reset();
}

}  // namespace
}  // namespace quillmark::simulation
