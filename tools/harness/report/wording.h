// What the text transcript and the JSON sink word alike, written once: the
// kinds of step and their callbacks, the host routines' names, the state by
// the rules and an event line in text, the last words of a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "simulation/simulated_host.h"
#include "tools/harness/read/event_line.h"
#include "tools/harness/rules/rules_model.h"
#include "tools/harness/steps/step.h"
#include "tools/harness/text/remark_text.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

// The lambdas, one per kind, that std::visit calls on a step's data.
template <typename... Kinds>
struct Each : Kinds... {
  using Kinds::operator()...;
};
template <typename... Kinds>
Each(Kinds...) -> Each<Kinds...>;

// The kind of step, as the transcript and JSON name it: "event", "expect record", ...
std::string_view kindName(const StepData& data);

// The plug-in's callback the step calls; none for a step that calls none.
std::optional<std::string_view> callbackName(const StepData& data);

// "setHostString", "releaseHostString".
std::string_view routineName(simulation::HostRoutine routine);

// "101 \"Hi\" [0, 5]"
std::string lineText(const EventLine& line, const TextDisplay& display);

// The predicted state, shortly: "text "...", values [5]=10, armed, recording, index 6".
std::string stateText(const PredictedState& state, const TextDisplay& display);

// The breach of a plug-in that crashed in a step's callback, or (step null)
// while it was unloaded.
Remark crashRemark(const StepResult* step);

// Where an expected line first differs from the line that came: "the code:
// wanted 101, got 102", the string parameter around its first differing byte.
std::string lineDifference(const EventLine& wanted, const EventLine& got,
                           const TextDisplay& display);

// The error output's lines for the same crash, in the script at path.
std::string crashErrors(const std::string& path, const StepResult* step);

// The error output's lines when the plug-in ended the process instead (exit,
// ExitProcess) in the same place.
std::string endedProcessErrors(const std::string& path, const StepResult* step);

}  // namespace quillmark::harness
