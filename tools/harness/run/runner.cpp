// The runner: each step carried out on the simulated host, its result handed
// to the sink.
#include "tools/harness/run/runner.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/record_path.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {
namespace {

std::optional<std::string> readRecordFile() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kRecordFilePath, error)) return std::nullopt;
  return simulation::readFileBytes(kRecordFilePath);
}

// Why the plug-in's writes failed: only a full disk, or a limit on a file's
// size, makes them fail.
std::string whyCutShort(std::size_t size) {
  if (const std::optional<std::uint64_t> limit = platform::fileSizeLimit();
      limit && size >= *limit) {
    return "the limit on the size of a file this process may write (ulimit -f, " +
           std::to_string(*limit) + " bytes) was reached";
  }
  return "the disk that holds the run folder is likely full";
}

void guarded(const RunHooks& hooks, const CrashText& text, const std::function<void()>& call) {
  if (hooks.guard) {
    hooks.guard(text, call);
  } else {
    call();
  }
}

class Run : public StepRun {
 public:
  Run(const simulation::PluginExports& exports, const EventScript& script, ResultSink& sink,
      const RunHooks& hooks, bool rulesKnown)
      : exports_(exports), script_(script), sink_(sink), hooks_(hooks) {
    if (rulesKnown) rules_.emplace();
  }

  void setStep(const StepResult& step) { step_ = &step; }

  const simulation::PluginExports& plugin() const override { return exports_; }
  simulation::SimulatedHost& host() override { return simulation::SimulatedHost::instance(); }
  RulesModel* rules() override { return rules_ ? &*rules_ : nullptr; }

  void callPlugin(const std::function<void()>& call) override {
    guarded(hooks_, sink_.crashText(script_.path, step_), call);
  }

  std::optional<std::string> setRecordFolder(bool present) override {
    if (!present) recordFolderRemoved_ = true;
    return hooks_.setRecordFolder(present);
  }

  // Whether the script took the record file's folder away at some step: a
  // record missing then is what the game would have too.
  bool recordFolderRemoved() const { return recordFolderRemoved_; }

  bool recordFolderPresent() const override { return isDirectory(kRecordFolder); }

 private:
  const simulation::PluginExports& exports_;
  const EventScript& script_;
  ResultSink& sink_;
  const RunHooks& hooks_;
  std::optional<RulesModel> rules_;
  const StepResult* step_ = nullptr;
  bool recordFolderRemoved_ = false;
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

void runEventScript(const EventScript& script, const simulation::PluginExports& exports,
                    bool rulesKnown, ResultSink& sink, const RunHooks& hooks, Tally& tally) {
  simulation::SimulatedHost::instance().reset();  // the host routines at their entry points
  sink.pluginLoaded(*exports.linkVersion, rulesKnown);
  // What the file's encoding disagreement says counts as the steps' do.
  if (script.textNote) tally.count({script.textNote->remark});
  const std::vector<StepWarning> warnings = scriptWarnings(script);
  auto warning = warnings.begin();
  Run run(exports, script, sink, hooks, rulesKnown);
  for (const std::unique_ptr<Step>& step : script.steps) {
    StepResult result{step->line(), step->reading(), {}, std::nullopt};
    run.setStep(result);
    sink.stepBegins(result);
    try {
      step->run(run, result);
    } catch (const StepError& e) {
      sink.stepStopped(result, e.what());
      throw StepError(script.path + ":" + std::to_string(step->line()) + ": " + e.what());
    }
    run.host().reset();  // the host frees the structures of the step
    std::vector<Remark> remarks;
    for (; warning != warnings.end() && warning->step == step.get(); ++warning) {
      if (rulesKnown || !step->checkNeedsRules()) {
        remarks.push_back(warning->remark);
      }
    }
    for (Remark& remark : result.remarks) remarks.push_back(std::move(remark));
    result.remarks = std::move(remarks);
    sink.stepEnds(result);
    tally.count(result);
  }
  const std::vector<Remark> endRemarks =
      run.rules() ? run.rules()->endRemarks() : std::vector<Remark>{};
  sink.scriptEnds(endRemarks);
  tally.count(endRemarks);
  guarded(hooks, sink.crashText(script.path, nullptr), [&] {
    if (hooks.unload) hooks.unload();
  });
  sink.pluginUnloaded();
  const std::optional<std::string> record = readRecordFile();
  sink.recordFile(record);
  // Shorter than what the plug-in was handed: its writes failed, and only a
  // full disk (or a file size limit) makes the plug-in's writes fail.
  const std::int64_t handed = run.rules() ? run.rules()->recordedBytes() : -1;
  if (!record && handed > 0 && hooks.whyNoRecordFile && !run.recordFolderRemoved() &&
      run.recordFolderPresent()) {
    throw RecordNotMade(script.path + ": the plug-in was handed " + std::to_string(handed) +
                        " bytes to record and made no record file: " + hooks.whyNoRecordFile());
  }
  if (record && static_cast<std::int64_t>(record->size()) < handed) {
    throw RecordCutShort(script.path +
                         ": the record file came out cut short: the plug-in was handed " +
                         std::to_string(handed) + " bytes to record, and the file holds " +
                         std::to_string(record->size()) + "; " + whyCutShort(record->size()));
  }
  if (script.recordExpected != nullptr) {
    const RecordChecked check = script.recordExpected->checkOnceUnloaded(record);
    sink.recordChecked(check);
    if (!check.met) ++tally.unmetExpectations;
  }
}

}  // namespace quillmark::harness
