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
//   for (std::string_view rule : check.breaches(*line)) report(rule);
// The check allocates nothing until a rule is broken, so a fuzz target can run
// it after every call.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "host/structures.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {

class HostRulesCheck {
 public:
  // Takes note of the line as the host hands it over and of the host routine
  // calls so far. REQUIRES: line.parameters came from host.makeParameters with
  // entries values; line stays where it is until breaches() is asked.
  HostRulesCheck(const SimulatedHost& host, const ScriptLine& line, std::size_t entries);

  // Each rule the plug-in broke since construction, once, in a fixed order, as
  // a sentence that starts with "the plug-in" or a routine's name; empty when
  // it kept them all. REQUIRES: after is the line handed over, after the call.
  std::vector<std::string_view> breaches(const ScriptLine& after) const;

 private:
  const SimulatedHost& host_;
  ScriptLine before_;
  std::size_t entries_;
  std::size_t callsBefore_;
};

}  // namespace quillmark::simulation
