// A step: one line of an author's script that does something. Each kind of
// step is a unit of its own (steps/): how it reads its line, the warnings it
// gives without the plug-in, its run on the simulated host and how the
// transcript shows it. A run gives a StepResult in neutral fields, which
// every sink (text, JSON) shows in its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulation/plugin_exports.h"
#include "simulation/simulated_host.h"
#include "tools/harness/read/event_line.h"
#include "tools/harness/remarks/remark.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

class CodePage;
class GameEncoding;
class RulesModel;
class EventStep;

struct RoutineCallSeen {
  simulation::HostRoutine routine;
  std::int32_t count;  // set: the byte count handed over
};

// What a step gave, in fields that say nothing of how they are shown; a
// field a kind of step has nothing for stays empty.
struct StepResult {
  std::optional<std::string> callback;    // the plug-in's callback that was called
  std::optional<std::string> handedText;  // a comment's raw text
  std::optional<std::string> command;     // the command word, as the host parsed it
  std::vector<double> numbers;            // the comment's numbers, as the host parsed them
  std::optional<std::string> takesText;   // the text quillmark_append_string takes
  std::optional<EventLine> before;        // the line handed over
  std::optional<bool> returned;           // the plug-in's answer
  std::optional<EventLine> after;         // the line as it came back
  std::vector<RoutineCallSeen> calls;     // host routine calls during the callback
  std::optional<EventLine> expected;      // an expected line
  std::optional<bool> met;                // whether an expectation held
  std::optional<bool> folderPresent;      // the record folder made (true) or removed
  std::vector<Remark> remarks;
  // The state by the plug-in's rules after the step; none when the harness
  // does not know the plug-in's rules or the step did not change it.
  std::optional<std::string> state;
  // The same state in its parts, for a program to read; there when state is.
  struct StateFields {
    std::optional<std::string> text;  // the pending text's bytes, when one is pending
    std::vector<std::pair<std::int32_t, std::int32_t>> values;  // queued (index, value)
    bool armed = false;
    bool recording = false;
    std::int32_t index = 0;  // the next parameter's index
  };
  std::optional<StateFields> stateFields;
};

// What a step's run may use.
class StepRun {
 public:
  virtual ~StepRun() = default;
  virtual const simulation::PluginExports& plugin() const = 0;
  virtual simulation::SimulatedHost& host() = 0;
  // The prediction of the plug-in's state; null when its rules are unknown.
  virtual RulesModel* rules() = 0;
  // Calls the plug-in's callback through call, guarded against a crash that
  // is then reported as this step's.
  virtual void callPlugin(const char* callback, const std::function<void()>& call) = 0;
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

  // The step's keyword-like name: "event", "expect record", ...
  virtual std::string_view kind() const = 0;

  // The warnings the script's text alone gives for this step.
  virtual std::vector<std::string> check() const { return {}; }
  // Whether those warnings are about the plug-in's commands, which are given
  // only when the harness knows its rules.
  virtual bool checkNeedsRules() const { return false; }

  // Carries the step out. Throws StepError when it cannot be.
  virtual void run(StepRun& run, StepResult& result) const = 0;

  // The transcript's line for the step, after "line N: ", written before the
  // plug-in is called; it ends in a line end unless the answer follows on it.
  virtual std::string heading(const TextDisplay& display) const = 0;
  // The transcript's lines for what the step gave, before its remarks.
  virtual std::string shown(const StepResult&, const TextDisplay&) const { return {}; }

  // The event step whose line an expected line after this one checks: itself
  // for an event step, the same as its own for an expected line; else null.
  virtual const EventStep* lineChecked() const { return nullptr; }
  // For 'expect record' and 'expect no record': the bytes the record file must
  // hold, or none for no record file; else null.
  virtual const std::optional<std::string>* recordExpected() const { return nullptr; }
  // Takes a "| ..." line after 'expect record'; false when this step takes none.
  // game: how the text is given to the plug-in.
  virtual bool addRecordLine(std::string_view /*text*/, const std::string& /*path*/,
                             std::size_t /*line*/, const GameEncoding& /*game*/) {
    return false;
  }

 private:
  std::size_t line_;
};

// "101 \"Hi\" [0, 5]"
std::string lineText(const EventLine& line, const TextDisplay& display);

}  // namespace quillmark::harness
