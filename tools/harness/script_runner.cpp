// The harness's host side: the plug-in loaded, each step carried out on the
// simulated host, and what it gave collected as a result.
#include "tools/harness/script_runner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "host/host_string.h"
#include "host/record_path.h"
#include "host/records.h"
#include "simulation/host_contract.h"
#include "simulation/host_records.h"
#include "simulation/loaded_module.h"
#include "simulation/plugin_exports.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "simulation/utf8_path.h"
#include "tools/harness/crash_report.h"
#include "tools/harness/host_directory.h"
#include "tools/harness/plugin_watch.h"
#include "tools/harness/script_checks.h"

namespace quillmark::harness {
namespace {

using simulation::LoadedModule;
using simulation::SimulatedHost;

// Every export is looked up by name, and all missing names are gathered into one string, so the
// error lists them together. The version is then read from the exported bytes, before any step
// runs.
simulation::PluginExports resolveExports(const LoadedModule& module, const std::string& path) {
  std::string missing;
  const simulation::PluginExports exports = simulation::resolvePluginExports(module, missing);
  if (!missing.empty()) {
    throw PluginError("the plug-in " + path + " lacks the export(s) " + missing);
  }
  std::int32_t version;
  std::memcpy(&version, exports.linkVersion, sizeof version);
  if (version != kHostLinkVersion) {
    throw PluginError("the plug-in " + path + " has linkVersion " + std::to_string(version) +
                      "; this host runs only plug-ins of version " +
                      std::to_string(kHostLinkVersion));
  }
  return exports;
}

// The harness knows the rules of the plug-in it is built beside, by its file
// name; of any other it predicts nothing.
bool rulesKnown(const std::string& pluginPath) {
  // Only the file name counts, compared without regard to case: a plug-in in any folder whose name
  // differs only in case still counts as known.
  return lowerCase(simulation::utf8Name(simulation::pathFromUtf8(pluginPath).filename())) ==
         lowerCase(simulation::kPluginFileName);
}

std::optional<std::string> readRecordFile() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kRecordFilePath, error)) return std::nullopt;
  return simulation::readFileBytes(kRecordFilePath);
}

// Carries one script through the plug-in. run() sets the current step, tells the transcript,
// dispatches the step's action to the matching perform overload, then resets the host. The watch
// exists only when the rules are known and holds state across steps. last_ and lastEvent_ carry
// the latest event's line to the expect-line step after it.
class Session {
 public:
  Session(const simulation::PluginExports& exports, const EventScript& script,
          Transcript& transcript, bool knowsRules)
      : exports_(exports), script_(script), transcript_(transcript) {
    if (knowsRules) watch_.emplace(transcript.display());
  }

  StepResult run(const Step& step) {
    step_ = &step;
    transcript_.stepBegins(step);
    StepResult result;
    result.step = &step;
    result.outcome =
        std::visit([&](const auto& action) { return perform(action, result); }, step.action);
    host_.reset();  // the host frees the records of the step
    return result;
  }

  // After the last step: what the author may have forgotten.
  std::vector<Remark> endRemarks() const {
    return watch_ ? watch_->endRemarks() : std::vector<Remark>{};
  }

 private:
  // Calls the plug-in; a crash in the call is reported as this step's.
  template <typename Call>
  auto callPlugin(const char* callback, Call&& call) {
    // The crash watch lives only while call() runs and is built with this step's file, line and
    // callback name.
    const std::string where = script_.path + ":" + std::to_string(step_->line);
    const CrashWatch crashWatch(
        transcript_.crashLines(callback),
        "quillmark-host: " + where + ": the plug-in crashed in " + callback +
            "\nquillmark-host: stopped there; the steps after it did not run\n");
    return call();
  }

  void predictState(StepResult& result) const {
    if (watch_) result.predictedState = watch_->stateText();
  }

  StepOutcome perform(const TitleScreenStep&, StepResult& result) {
    callPlugin("onInitTitleScreen", [&] { exports_.onInitTitleScreen(); });
    if (watch_) addRemarks(result, watch_->titleScreen());
    predictState(result);
    return TitleScreenResult{};
  }

  StepOutcome perform(const ExitStep&, StepResult&) {
    callPlugin("onExit", [&] { exports_.onExit(); });
    if (watch_) watch_->exit();
    return ExitResult{};
  }

  StepOutcome perform(const FolderStep& step, StepResult&) {
    // Makes or removes the record folder as the step says. A returned problem is shown on the
    // transcript, then stops the whole run as a StepError.
    if (const auto problem = step.present ? makeRecordFolder() : removeRecordFolder()) {
      transcript_.stepStopped(*problem);
      throw StepError(*problem);
    }
    return FolderResult{};
  }

  StepOutcome perform(const CommentStep& step, StepResult& result) {
    // The raw text and the parse live in the host's memory, as a host keeps them.
    const char* raw = simulation::textInHostMemory(step.rawText);
    const CommentData* data = simulation::inHostMemory(simulation::commentData(
        step.commandName, step.parameterCount, step.numbers.empty() ? 0.0 : step.numbers[0],
        step.numbers.size() > 1 ? step.numbers[1] : 0.0));
    CommentResult outcome;
    outcome.answer = callPlugin("onComment", [&] { return exports_.onComment(raw, data); });
    // The plug-in is always called first. Comment warnings and the watch's remarks are added only
    // when the rules are known.
    if (watch_) {
      for (std::string& text : commentWarnings(step)) {
        result.remarks.push_back({RemarkKind::warning, std::move(text)});
      }
      addRemarks(result, watch_->comment(raw, *data));
    }
    predictState(result);
    return outcome;
  }

  StepOutcome perform(const EventStep& step, StepResult& result) {
    ScriptLine* line = simulation::inHostMemory(
        simulation::scriptLine(step.code, step.stringParameter, step.parameters));
    // The line is copied before the call, so the reported parameters come from what was handed
    // over. The code and the string parameter are read after the call.
    const ScriptLine before = *line;
    // Built before the call and asked for breaches after it; each breach becomes a remark of kind
    // breach.
    const simulation::HostContractCheck contract(host_, *line, step.parameters.size());
    std::vector<Remark> remarks;
    std::string stateBefore;
    // The watch learns of the event before the plug-in runs, including whether the record folder
    // exists at that moment. Its state text is saved so the state is shown only when the event
    // changed it.
    if (watch_) {
      stateBefore = watch_->stateText();
      std::error_code error;
      remarks = watch_->event(step, std::filesystem::is_directory(kRecordFolder, error));
    }

    EventResult outcome;
    outcome.answer = callPlugin("onEventCommand", [&] { return exports_.onEventCommand(line); });
    outcome.after = {line->code, std::string(hostStringView(line->stringParameter)),
                     simulation::parameterValues(before.parameters, before.parameterCount)};
    // The host routine calls recorded since the last reset, that is during this step, go into the
    // result with their counts.
    for (const simulation::HostRoutineCall& call : host_.calls()) {
      outcome.calls.push_back({call.routine, call.count});
    }
    for (const std::string_view rule : contract.breaches(*line)) {
      result.remarks.push_back({RemarkKind::breach, std::string(rule)});
    }
    addRemarks(result, std::move(remarks));
    // The running index going back to 5, the overwrite spent: shown when the
    // line changed the state.
    if (watch_ && watch_->stateText() != stateBefore) predictState(result);
    last_ = outcome.after;
    lastEvent_ = &step;
    lastEventLine_ = step_->line;
    return outcome;
  }

  StepOutcome perform(const ExpectLineStep& step, StepResult& result) {
    // The reader puts an expected line only after an event step.
    for (std::string& text : expectationWarnings(step, *lastEvent_, lastEventLine_)) {
      result.remarks.push_back({RemarkKind::warning, std::move(text)});
    }
    const LineSeen expected{step.code, step.stringParameter, step.parameters};
    return ExpectLineResult{expected == last_, last_};
  }

  static void addRemarks(StepResult& result, std::vector<Remark> remarks) {
    for (Remark& remark : remarks) result.remarks.push_back(std::move(remark));
  }

  StepOutcome perform(const ExpectRecordStep&, StepResult&) { return ExpectRecordPlaced{}; }

  const simulation::PluginExports& exports_;
  const EventScript& script_;
  Transcript& transcript_;
  SimulatedHost& host_ = SimulatedHost::instance();
  std::optional<PluginWatch> watch_;
  const Step* step_ = nullptr;
  LineSeen last_;
  const EventStep* lastEvent_ = nullptr;
  std::size_t lastEventLine_ = 0;
};

}  // namespace

// Checks that the plug-in file exists, loads it, resolves and checks its exports, runs the steps,
// gives the end remarks, unloads, then checks the record expectations.
Tally runEventScript(const EventScript& script, const std::string& pluginPath,
                     Transcript& transcript) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(simulation::pathFromUtf8(pluginPath), error)) {
    throw PluginError("there is no plug-in at " + pluginPath);
  }
  SimulatedHost::instance().reset();  // the host routines at their entry points
  std::unique_ptr<LoadedModule> module;
  try {
    module = std::make_unique<LoadedModule>(pluginPath);
  } catch (const std::runtime_error& e) {
    // A load failure arrives as runtime_error and becomes a PluginError, so before the first step
    // the caller sees only PluginError.
    throw PluginError(std::string("the plug-in could not be loaded: ") + e.what());
  }
  const simulation::PluginExports exports = resolveExports(*module, pluginPath);
  const bool knowsRules = rulesKnown(pluginPath);
  transcript.pluginLoaded(*exports.linkVersion, knowsRules);

  Tally tally;
  Session session(exports, script, transcript, knowsRules);
  for (const Step& step : script.steps) {
    try {
      const StepResult result = session.run(step);
      transcript.stepEnds(result);
      tally.count(result);
    } catch (const StepError& e) {
      // The error is rethrown with the script path and line prefixed. stepEnds and the tally are
      // skipped for that step, and the unload does not run.
      throw StepError(script.path + ":" + std::to_string(step.line) + ": " + e.what());
    }
  }
  const std::vector<Remark> endRemarks = session.endRemarks();
  transcript.scriptEnds(endRemarks);
  tally.count(endRemarks);
  {
    // The unload gets its own crash watch, which ends when the block closes.
    const CrashWatch crashWatch(
        "  !! the plug-in crashed while it was unloaded\n",
        "quillmark-host: " + script.path + ": the plug-in crashed while it was unloaded\n");
    module->unload();
  }
  transcript.pluginUnloaded();
  const std::optional<std::string> record = readRecordFile();
  transcript.recordFile(record);
  // Record expectations are checked after the unload, so the file includes anything the plug-in
  // wrote while unloading.
  for (const Step& step : script.steps) {
    const auto* expected = std::get_if<ExpectRecordStep>(&step.action);
    if (expected == nullptr) continue;
    const RecordExpectationResult result{&step, record == expected->bytes, record};
    transcript.recordExpectation(result);
    tally.count(result);
  }
  return tally;
}

}  // namespace quillmark::harness
