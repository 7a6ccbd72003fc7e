// The runner: each step carried out on the simulated host, its result handed
// to the sink.
#include "tools/harness/runner.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/record_path.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "tools/harness/rules_model.h"
#include "tools/harness/script_checks.h"

namespace quillmark::harness {
namespace {

// Copies the rules model's pending state into the fields a step result shows: the pending text
// only when textPending is set, each queued parameter override as an (index, value) pair in queue
// order, then the overwrite flag, the recording flag and the next index.
StepResult::StateFields stateFields(const PluginState& state) {
  StepResult::StateFields fields;
  if (state.textPending) fields.text = state.pendingText;
  for (const ParamOverride& queued : state.pendingParams) {
    fields.values.emplace_back(queued.index, queued.value);
  }
  fields.armed = state.overwriteArmed;
  fields.recording = state.recording;
  fields.index = state.nextIndex;
  return fields;
}

// Reads the record file only when it exists as a regular file. A missing path, a directory or a
// failed status check (this overload fills error instead of throwing) all give nullopt, so a
// caller can tell no file from an empty one.
std::optional<std::string> readRecordFile() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kRecordFilePath, error)) return std::nullopt;
  return simulation::readFileBytes(kRecordFilePath);
}

// With a guard set, the call runs through it, together with the crash texts. With no guard the
// call runs directly and the texts go unused.
void guarded(const RunHooks& hooks, const CrashText& text, const std::function<void()>& call) {
  if (hooks.guard) {
    hooks.guard(text, call);
  } else {
    call();
  }
}

// The view a step has of the run: the plug-in's exports, the process-wide simulated host, the
// rules model and the record folder. setStep must be called before each step runs, because
// callPlugin builds its messages from the current step's line.
class Run : public StepRun {
 public:
  Run(const simulation::PluginExports& exports, const EventScript& script, ResultSink& sink,
      const RunHooks& hooks, bool rulesKnown)
      : exports_(exports), script_(script), sink_(sink), hooks_(hooks) {
    // The rules model exists only when the plug-in's rules are known; otherwise rules() gives
    // nullptr, and every caller checks for it.
    if (rulesKnown) rules_.emplace(sink.display());
  }

  void setStep(const Step& step) { step_ = &step; }

  const simulation::PluginExports& plugin() const override { return exports_; }
  simulation::SimulatedHost& host() override { return simulation::SimulatedHost::instance(); }
  RulesModel* rules() override { return rules_ ? &*rules_ : nullptr; }

  void callPlugin(const char* callback, const std::function<void()>& call) override {
    const std::string where =
        "quillmark-host: " + script_.path + ":" + std::to_string(step_->line()) + ": the plug-in ";
    const std::string stopped = "\nquillmark-host: " + std::string(kStoppedThere) + "\n";
    // The guard gets three texts: the sink's crash output for this step and callback, a message
    // for a crash, and a message for the plug-in ending the process.
    const CrashText text{sink_.crashOutput(step_, callback),
                         where + "crashed in " + callback + stopped,
                         where + "ended the process in " + callback +
                             ", which a plug-in must never do: the game would close" + stopped};
    guarded(hooks_, text, call);
  }

  std::optional<std::string> setRecordFolder(bool present) override {
    return hooks_.setRecordFolder(present);
  }

  bool recordFolderPresent() const override {
    std::error_code error;
    return std::filesystem::is_directory(kRecordFolder, error);
  }

 private:
  const simulation::PluginExports& exports_;
  const EventScript& script_;
  ResultSink& sink_;
  const RunHooks& hooks_;
  std::optional<RulesModel> rules_;
  const Step* step_ = nullptr;
};

}  // namespace

void checkLinkVersion(const simulation::PluginExports& exports, const std::string& path) {
  std::int32_t version;
  std::memcpy(&version, exports.linkVersion, sizeof version);
  if (version != kHostLinkVersion) {
    throw PluginError("the plug-in " + path + " has linkVersion " + std::to_string(version) +
                      "; this host runs only plug-ins of version " +
                      std::to_string(kHostLinkVersion));
  }
}

// Runs every step in order, then the end remarks, the unload and the record-file checks. A
// StepError from a step is rethrown with the script path and line prefixed, so neither the later
// steps nor the unload run.
void runEventScript(const EventScript& script, const simulation::PluginExports& exports,
                    bool rulesKnown, ResultSink& sink, const RunHooks& hooks, Tally& tally) {
  // Reset first, so that host calls recorded by an earlier script do not show up in this one.
  simulation::SimulatedHost::instance().reset();  // the host routines at their entry points
  sink.pluginLoaded(*exports.linkVersion, rulesKnown);
  // The warnings are computed once, in step order, and the iterator below walks them alongside the
  // steps. This needs scriptWarnings to list each step's warnings together and in script order.
  const std::vector<StepWarning> warnings = scriptWarnings(script);
  auto warning = warnings.begin();
  Run run(exports, script, sink, hooks, rulesKnown);
  for (const std::unique_ptr<Step>& step : script.steps) {
    run.setStep(*step);
    sink.stepBegins(*step);
    StepResult result;
    try {
      step->run(run, result);
    } catch (const StepError& e) {
      sink.stepStopped(*step, e.what());
      throw StepError(script.path + ":" + std::to_string(step->line()) + ": " + e.what());
    }
    // Reset after each step so that its host structures and recorded calls do not carry into the
    // next step.
    run.host().reset();  // the host frees the structures of the step
    std::vector<Remark> remarks;
    // Takes every warning tagged with this step. A warning whose check needs the rules is dropped
    // when the rules are unknown. The script warnings come first, then the step's own remarks.
    for (; warning != warnings.end() && warning->step == step.get(); ++warning) {
      if (rulesKnown || !step->checkNeedsRules()) {
        remarks.push_back({RemarkKind::warning, warning->text});
      }
    }
    for (Remark& remark : result.remarks) remarks.push_back(std::move(remark));
    result.remarks = std::move(remarks);
    // State fields are filled only when the step asked for its state and a rules model exists.
    if (result.state && run.rules()) result.stateFields = stateFields(run.rules()->state());
    sink.stepEnds(*step, result);
    tally.count(result);
  }
  const std::vector<Remark> endRemarks =
      run.rules() ? run.rules()->endRemarks() : std::vector<Remark>{};
  sink.scriptEnds(endRemarks);
  tally.count(endRemarks);
  // The unload also runs under the guard; it has no step and no callback, so nullptr goes to the
  // crash output.
  guarded(hooks,
          {sink.crashOutput(nullptr, nullptr),
           "quillmark-host: " + script.path + ": the plug-in crashed while it was unloaded\n",
           "quillmark-host: " + script.path +
               ": the plug-in ended the process while it was "
               "unloaded, which a plug-in must never do: the game would close\n"},
          [&] {
            if (hooks.unload) hooks.unload();
          });
  sink.pluginUnloaded();
  const std::optional<std::string> record = readRecordFile();
  sink.recordFile(record);
  // Shorter than what the plug-in was handed: its writes failed, and only a
  // full disk (or a file size limit) makes the plug-in's writes fail.
  if (const std::int64_t handed = run.rules() ? run.rules()->recordedBytes() : -1;
      record && static_cast<std::int64_t>(record->size()) < handed) {
    throw RecordCutShort(script.path +
                         ": the record file came out cut short: the plug-in was "
                         "handed " +
                         std::to_string(handed) +
                         " bytes to record, and the file "
                         "holds " +
                         std::to_string(record->size()) +
                         "; the disk that holds the "
                         "run folder is likely full");
  }
  // Each step that expects a record is compared with the file as it stands after the unload; a
  // nullopt expectation is met only when there is no file. Each unmet expectation adds one to the
  // tally.
  for (const std::unique_ptr<Step>& step : script.steps) {
    const std::optional<std::string>* expected = step->recordExpected();
    if (expected == nullptr) continue;
    const bool met = record == *expected;
    sink.recordExpectation(*step, *expected, met, record);
    if (!met) ++tally.unmetExpectations;
  }
}

}  // namespace quillmark::harness
