// A step: one line of an author's script that does something. Each kind of
// step is a unit of its own (steps/): how it reads its line, the warnings it
// gives without the plug-in and its run on the simulated host. What a step
// read and what its run gave is data, a result of its kind's own type, which
// the sinks (report/) alone show, each in its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "simulation/plugin_exports.h"
#include "simulation/simulated_host.h"
#include "tools/harness/read/event_line.h"
#include "tools/harness/remarks/remark.h"
#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {

class CodePage;
class GameEncoding;
class EventStep;
class ExpectRecordStep;

struct RoutineCallSeen {
  simulation::HostRoutine routine;
  std::int32_t count;  // set: the byte count handed over
};

// What each kind of step gives: what its line says, filled in before the
// step runs, and what its run gave; and its kind's name (kName), the one
// place of it: the word a script starts the step with, and the kind the
// transcript and the JSON give.
struct TitleResult {  // the plug-in's onInitTitleScreen was called
  static constexpr std::string_view kName = "title";
};
struct CommentResult {
  static constexpr std::string_view kName = "comment";
  std::string rawText;                   // handed over
  std::string command;                   // the command word, as the host parsed it
  std::vector<double> numbers;           // the host's numbers
  std::optional<std::string> takesText;  // the text quillmark_append_string takes
  bool returned = false;                 // the plug-in's answer
};
struct EventResult {
  static constexpr std::string_view kName = "event";
  EventLine before;  // the line handed over
  bool returned = false;
  EventLine after;                     // the line as it came back
  std::vector<RoutineCallSeen> calls;  // host routine calls during the callback
};
struct ExitResult {  // the plug-in's onExit was called
  static constexpr std::string_view kName = "exit";
};
struct FolderResult {
  static constexpr std::string_view kName = "folder";
  bool present;  // the record folder made (true) or removed
};
// The word of both kinds of 'expect' step.
inline constexpr std::string_view kExpectWord = "expect";
struct ExpectLineResult {
  static constexpr std::string_view kName = "expect line";
  EventLine expected;
  EventLine actual;  // the last event step's line, as it came back
  bool met = false;
};
// Checked once the plug-in is unloaded (RecordChecked, expect_record.h).
struct ExpectRecordResult {
  static constexpr std::string_view kName = "expect record";
  static constexpr std::string_view kNoRecordName = "expect no record";
  std::optional<std::string> expected;  // the bytes; none for 'expect no record'
};

using StepData = std::variant<TitleResult, CommentResult, EventResult, ExitResult, FolderResult,
                              ExpectLineResult, ExpectRecordResult>;

// One step's result: its line, its kind's data, what the harness remarks on
// it, and the state by the plug-in's rules after it, where it is shown (none
// when the harness does not know the plug-in's rules, or the step did not
// change it).
struct StepResult {
  std::size_t line;
  StepData data;
  std::vector<Remark> remarks;
  std::optional<PredictedState> state;
};

// What a step's run may use.
class StepRun {
 public:
  virtual ~StepRun() = default;
  virtual const simulation::PluginExports& plugin() const = 0;
  virtual simulation::SimulatedHost& host() = 0;
  // The prediction of the plug-in's state; null when its rules are unknown.
  virtual RulesModel* rules() = 0;
  // Calls the step's callback through call, guarded against a crash that is
  // then reported as this step's.
  virtual void callPlugin(const std::function<void()>& call) = 0;
  // Makes (present) or removes the record file's folder; why it cannot, if not.
  virtual std::optional<std::string> setRecordFolder(bool present) = 0;
  // Whether the record file's folder exists now.
  virtual bool recordFolderPresent() const = 0;
  // The line of the last event step, as it came back from the plug-in.
  EventLine lastLine;
};

// A step that could not be carried out; the steps before it ran, the rest did not.
class StepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Step {
 public:
  explicit Step(std::size_t line) : line_(line) {}
  virtual ~Step() = default;
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  // 1-based line of the script.
  std::size_t line() const { return line_; }

  // What the step's line says, as its kind's result before the step runs.
  virtual StepData reading() const = 0;

  // The warnings the script's text alone gives for this step.
  virtual std::vector<Remark> check() const { return {}; }
  // Whether those warnings are about the plug-in's commands, which are given
  // only when the harness knows its rules.
  virtual bool checkNeedsRules() const { return false; }

  // Carries the step out, completing result, which holds its reading().
  // Throws StepError when it cannot be.
  virtual void run(StepRun& run, StepResult& result) const = 0;

 private:
  std::size_t line_;
};

// What reading a script carries from one step to the next, for the kinds of
// step that read on from the ones before.
struct ScriptReading {
  // The event step whose line an expected line read now checks: the step
  // before is that event step or an expected line after it; else null.
  const EventStep* lineBefore = nullptr;
  // Set by the step just read: the same for the step after it.
  const EventStep* lineAfter = nullptr;
  // Set by an 'expect record' step: the "| ..." lines after it are its own.
  ExpectRecordStep* recordLines = nullptr;
  // Set by 'expect record' and 'expect no record'.
  const ExpectRecordStep* expectsRecord = nullptr;
};

}  // namespace quillmark::harness
