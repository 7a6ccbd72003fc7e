// What running an event script gives, step by step: what was called, what the
// line was and became, the host routine calls, what the host's rules checker
// found, and the harness's remarks. The runner makes these; the transcript
// writer turns them into text, and the exit status is worked out from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "simulation/simulated_host.h"
#include "tools/harness/event_script.h"

namespace quillmark::harness {

enum class RemarkKind {
  breach,   // the plug-in broke a host's rule: "!!"
  warning,  // a likely mistake of the script's author: "warning:"
  note,     // the plug-in working as written, worth seeing: "note:", never counted
};

struct Remark {
  RemarkKind kind;
  std::string text;
};

// An event command line as the host sees it, before or after the callback.
struct LineSeen {
  std::int32_t code = 0;
  std::string text;
  std::vector<std::int32_t> parameters;

  bool operator==(const LineSeen&) const = default;
};

struct RoutineCallSeen {
  simulation::HostRoutine routine;
  std::int32_t count;  // set: the byte count handed over
};

struct TitleScreenResult {};

struct CommentResult {
  bool answer = false;
};

struct EventResult {
  bool answer = false;
  LineSeen after;
  std::vector<RoutineCallSeen> calls;
};

struct ExitResult {};

struct FolderResult {};

struct ExpectLineResult {
  bool met = false;
  LineSeen actual;
};

// An 'expect record' step at its place in the script: checked at the end.
struct ExpectRecordPlaced {};

using StepOutcome = std::variant<TitleScreenResult, CommentResult, EventResult, ExitResult,
                                 FolderResult, ExpectLineResult, ExpectRecordPlaced>;

struct StepResult {
  const Step* step = nullptr;
  StepOutcome outcome;
  std::vector<Remark> remarks;
  // The state the plug-in's rules give after the step, worked out by the
  // harness; none for a plug-in whose rules the harness does not know.
  std::optional<std::string> predictedState;
};

// An 'expect record' step, checked once the plug-in is unloaded.
struct RecordExpectationResult {
  const Step* step = nullptr;
  bool met = false;
  std::optional<std::string> actual;  // the record file, if there is one
};

// What an event script gave as a whole, counted from its results.
struct Tally {
  int breaches = 0;           // things the plug-in did that a host forbids
  int warnings = 0;           // likely mistakes of the script's author
  int unmetExpectations = 0;  // expect steps that did not hold

  void count(const std::vector<Remark>& remarks);
  void count(const StepResult& result);
  void count(const RecordExpectationResult& result);
  Tally& operator+=(const Tally& other);
};

}  // namespace quillmark::harness
