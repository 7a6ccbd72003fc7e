// The host's rules for onEventCommand, checked in one place for every tool
// that hands a line to a plug-in (the harness, the fuzz target, tests): bytes
// 0-3 and 8-11 of the line untouched, the code, the parameter count and the
// array kept, nothing written outside the parameter entries, and the string
// parameter changed only through the host routines on its own field, a held
// string released before a new one is set, a set only on an empty field and
// with at least one byte.
//
// Use: take a HostRulesCheck of the line just before the call, then ask it
// for breaches() of the line after the call:
//   const HostRulesCheck check(host, *line, entries);
//   onEventCommand(line);
//   for (const HostRule& rule : check.breaches(*line)) report(rule.text);
// The check allocates nothing until a rule is broken, so a fuzz target can run
// it after every call.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "host/structures.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {

// A rule, by its stable id (which the harness's remarks and the author's
// guide use) and the sentence that says it was broken.
struct HostRule {
  std::string_view id;
  std::string_view text;
  friend bool operator==(const HostRule&, const HostRule&) = default;
};

inline constexpr std::array kHostRules{
    HostRule{"untouched-bytes-written",
             "the plug-in wrote into bytes of the line it must not touch"},
    HostRule{"code-changed", "the plug-in changed the line's code"},
    HostRule{"parameter-array-changed", "the plug-in changed the line's parameter count or array"},
    HostRule{"written-outside-parameters",
             "the plug-in wrote outside the line's numeric parameters"},
    HostRule{"string-changed-outside-routines",
             "the plug-in changed the line's string parameter other than through the host "
             "routines"},
    HostRule{"routine-on-other-field",
             "a host routine was called on a field other than the line's string parameter"},
    HostRule{"release-on-empty-field", "releaseHostString was called on an empty field"},
    HostRule{"set-on-field-not-emptied", "setHostString was called on a field not emptied first"},
    HostRule{"set-with-no-bytes", "setHostString was called with fewer than 1 byte"},
};

class HostRulesCheck {
 public:
  // Takes note of the line as the host hands it over and of the host routine
  // calls so far. REQUIRES: line.parameters came from host.makeParameters with
  // entries values; line stays where it is until breaches() is asked.
  HostRulesCheck(const SimulatedHost& host, const ScriptLine& line, std::size_t entries);

  // Each rule the plug-in broke since construction, once, in a fixed order
  // (its text a sentence that starts with "the plug-in" or a routine's name);
  // empty when it kept them all. REQUIRES: after is the line handed over,
  // after the call.
  std::vector<HostRule> breaches(const ScriptLine& after) const;

 private:
  const SimulatedHost& host_;
  ScriptLine before_;
  std::size_t entries_;
  std::size_t callsBefore_;
};

}  // namespace quillmark::simulation
