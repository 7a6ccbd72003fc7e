// Runs an event script through a plug-in the way a host does: calls the
// callbacks one step at a time with host structures it builds and owns on the
// simulated host, and hands each step's result to a sink, which shows it. The
// runner writes nothing itself. It takes the plug-in's exports, however they
// were found (a loaded module, or an engine linked in), and the command's
// hooks for what depends on the platform: the crash guard, the record
// folder, the unloading.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/plugin_exports.h"
#include "tools/harness/run/tally.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

// The interface version this host speaks.
inline constexpr std::int32_t kHostLinkVersion = 3;

// The second line of the error output when a step stops the run.
inline constexpr std::string_view kStoppedThere = "stopped there; the steps after it did not run";

// The plug-in cannot be run: not loadable, an export missing, another version.
// Nothing of the script has run.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record file came out shorter than what the plug-in was handed to record:
// its writes failed. The script ran to its end.
class RecordCutShort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The plug-in was handed bytes to record and made no record file: it could
// not create it. What() names the script, the bytes and the cause.
class RecordNotMade : public RecordCutShort {
 public:
  using RecordCutShort::RecordCutShort;
};

// Throws PluginError unless the plug-in speaks kHostLinkVersion; path names it.
void checkLinkVersion(const simulation::PluginExports& exports, const std::string& path);

// What a crash writes, prepared by the sink before the plug-in is called.
struct CrashText {
  std::string output;  // to standard output, where the sink writes
  std::string errors;  // to the error output
  // To the error output when the plug-in ends the process in the callback
  // (output goes to standard output as for a crash).
  std::string exitErrors;
  // To the steps written beside the transcript (stepsBesideTranscript), for
  // either end: a second sink's own output. Empty with one sink.
  std::string beside;
};

// What the command supplies of a run.
struct RunHooks {
  // Runs call; should the plug-in crash in it, writes text and ends the
  // process. Empty: call runs unguarded.
  std::function<void(const CrashText& text, const std::function<void()>& call)> guard;
  // The script's 'folder' step: makes (present) or removes the record file's
  // folder; answers why it cannot, if not.
  std::function<std::optional<std::string>(bool present)> setRecordFolder;
  // Unloads the plug-in (which runs its teardown) after the last step.
  std::function<void()> unload;
  // Why the plug-in made no record file, in plain words; asked at once, in
  // the state the run left (its open files too). Empty: a record missing is
  // not looked for (a stand-in plug-in that records nothing).
  std::function<std::string()> whyNoRecordFile;
};

// Where results go: the text transcript or JSON Lines. The sinks alone show
// what a run gave, its every ending included. Each piece is written and
// flushed as it comes, so that a crash keeps every step before it.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // How the author's bytes are shown, in the remarks too.
  virtual const TextDisplay& display() const = 0;

  // --check: a script read, with every warning its text alone gives.
  virtual void scriptChecked(const EventScript& script,
                             const std::vector<StepWarning>& warnings) = 0;
  // Scripts that could not be read, or were bad: the error output's lines
  // about them, in their parts; nothing ran.
  virtual void scriptsRefused(const ScriptError& error) = 0;

  // several: more than one script runs. Shows the note about the script's
  // encoding, if it has one.
  virtual void scriptBegins(const EventScript& script, bool several) = 0;
  // rulesKnown: the harness knows the plug-in's rules and predicts its state.
  virtual void pluginLoaded(std::int32_t linkVersion, bool rulesKnown) = 0;
  // Before the step runs (and the plug-in is called): result holds its
  // reading.
  virtual void stepBegins(const StepResult& result) = 0;
  // What to write should the plug-in crash in the step's callback; step is
  // null for a crash while the plug-in is unloaded. path: the script's.
  virtual CrashText crashText(const std::string& path, const StepResult* step) const = 0;
  virtual void stepEnds(const StepResult& result) = 0;
  // The step could not be carried out, for this reason; the run stops.
  virtual void stepStopped(const StepResult& result, const std::string& why) = 0;
  // After the last step: what the author may have forgotten.
  virtual void scriptEnds(const std::vector<Remark>& remarks) = 0;
  virtual void pluginUnloaded() = 0;
  // The record file as the plug-in left it, or none.
  virtual void recordFile(const std::optional<std::string>& bytes) = 0;
  // The script's 'expect record' or 'expect no record' step, checked.
  virtual void recordChecked(const RecordChecked& check) = 0;
  // The run (or --check, or the refusal, or a command line that cannot be
  // followed) as a whole: its exit status, and the lines the command wrote to
  // the error output as it ended ("" for none).
  virtual void runEnds(const Tally& tally, int exitStatus, const std::string& errors) = 0;
  // What an interrupt writes: the last line, whenever it comes.
  virtual std::string interruptedOutput() const = 0;
};

// REQUIRES: the current directory is the host's: the record file's folder is
// resolved against it; exports passed checkLinkVersion. Adds what the script
// gave to tally. Unloads the plug-in through hooks.unload before it returns,
// then shows the record file, if there is one, and checks the script's
// 'expect record' steps. Throws StepError "path:line: why" when a step cannot
// be carried out; the steps before it ran. Throws RecordNotMade when the
// plug-in was handed lines to record and made no record file; RecordCutShort, with the
// plug-in's rules known, when the record file is shorter than what the
// plug-in was handed to record.
void runEventScript(const EventScript& script, const simulation::PluginExports& exports,
                    bool rulesKnown, ResultSink& sink, const RunHooks& hooks, Tally& tally);

}  // namespace quillmark::harness
