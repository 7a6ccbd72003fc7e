// Fuzz target: any script an author may rehearse, run as the harness runs it.
// The input is the script target's (script_input.h), read from its file; a
// script that reads is run with runEventScript on the simulated host through
// the plug-in's own exports, linked in, once, into both the text transcript
// and JSON Lines (BothSinks, as the browser's page runs it), on a fresh module
// state (the state torn down at the unload, as a host's loader does, and built
// again) in a fresh host folder of this process's own. On every input:
//   - the run ends with an exit status of the harness that a run can give;
//   - both sinks are handed the same run: the same steps begun and ended,
//     stopped at the same step for the same reason, the same results, tally,
//     status and record file;
//   - a run that stops names the script's path and the line of the step;
//   - where the harness shows the state by the plug-in's rules, it is the
//     plug-in's state;
//   - every JSON line is one JSON object with a kind; the steps' objects name
//     the lines of the steps run, in order, the record checks the lines of the
//     'expect record' steps, and the end object the tally and status;
//   - the transcript has a "line N: " for each step run, in order.
// The choice byte's bits 4 to 6 pick --strict, a record folder that holds a
// file of another name (so that 'folder missing' stops the run) and the
// script shown as one of several.
// The work per input is bounded by its length: a script runs each step once,
// and the JSON gives the pending text only where it changed (what was added,
// where it grew), so that output grows with the length too.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "byte_reader.h"
#include "engine/plugin_state.h"
#include "host/record_path.h"
#include "reader_checks.h"
#include "script_input.h"
#include "shell/exports.h"
#include "shell/module_state_for_checks.h"
#include "simulation/plugin_exports.h"
#include "simulation/temp_directory.h"
#include "tests/support/json_lines.h"
#include "tools/harness/command/exit_status.h"
#include "tools/harness/command/options.h"
#include "tools/harness/report/both_sinks.h"
#include "tools/harness/report/json_sink.h"
#include "tools/harness/report/transcript.h"
#include "tools/harness/report/wording.h"
#include "tools/harness/run/runner.h"

namespace quillmark::fuzz {
namespace {

using harness::ResultSink;
using harness::StepResult;
using tests::JsonLine;

// The plug-in linked in, its exports as a host resolves them.
simulation::PluginExports linkedExports() {
  simulation::PluginExports exports;
  exports.linkVersion = &::linkVersion;
  exports.onInitTitleScreen = &::onInitTitleScreen;
  exports.onComment = &::onComment;
  exports.onEventCommand = &::onEventCommand;
  exports.onExit = &::onExit;
  return exports;
}

constexpr const char* kStrayFile = "notes.txt";

// The host's folder of this process (libFuzzer's -fork runs several), removed
// with what is in it when the process ends. Only the runs take place there.
class HostFolder {
 public:
  HostFolder()
      : start_(std::filesystem::current_path()),
        folder_(std::filesystem::temp_directory_path() /
                ("quillmark-fuzz-" + std::to_string(getpid()) + "-run")) {}
  ~HostFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  // Empties the folder, makes the record folder there and goes in.
  void enterFresh() const {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / kRecordFolder);
    std::filesystem::current_path(folder_);
  }
  void leave() const { std::filesystem::current_path(start_); }

 private:
  std::filesystem::path start_;
  std::filesystem::path folder_;
};

// What a sink was handed of the run.
struct Seen {
  std::vector<std::size_t> begun;
  std::vector<std::size_t> ended;
  std::vector<std::string> results;  // each ended step's result, in short
  std::optional<std::size_t> stoppedAt;
  std::string stopWhy;
  std::vector<std::size_t> recordChecks;
  bool unloaded = false;
  std::optional<std::string> record;
  harness::Tally tally;  // as runEnds gave it
  int status = -1;       // as runEnds gave it; -1 before

  bool operator==(const Seen& other) const {
    return begun == other.begun && ended == other.ended && results == other.results &&
           stoppedAt == other.stoppedAt && stopWhy == other.stopWhy &&
           recordChecks == other.recordChecks && unloaded == other.unloaded &&
           record == other.record && tally.breaches == other.tally.breaches &&
           tally.warnings == other.tally.warnings &&
           tally.unmetExpectations == other.tally.unmetExpectations && status == other.status;
  }
};

// How the run ended, as the command ends it.
struct Outcome {
  harness::Tally tally;
  int status = -1;
  std::string stopMessage;  // the StepError's, when a step stopped the run
};

std::string shortly(const StepResult& result, const harness::TextDisplay& display) {
  std::ostringstream out;
  out << harness::kindName(result.data) << " "
      << (result.state ? harness::stateText(*result.state, display) : "-");
  if (const auto* comment = std::get_if<harness::CommentResult>(&result.data)) {
    out << " " << comment->returned;
  }
  if (const auto* expect = std::get_if<harness::ExpectLineResult>(&result.data)) {
    out << " " << expect->met;
  }
  if (const auto* event = std::get_if<harness::EventResult>(&result.data)) {
    out << " " << event->returned << " " << event->after.code << " " << event->after.text.size()
        << " " << event->after.parameters.size();
  }
  for (const harness::Remark& remark : result.remarks) {
    out << "\n" << static_cast<int>(remark.kind) << " " << harness::remarkMessage(remark, display);
  }
  return out.str();
}

// The state by the rules, as the runner shows it, is the plug-in's own.
void requireStateIsThePlugins(const harness::PredictedState& fields, std::size_t line) {
  const PluginState& state = moduleState();
  std::vector<std::pair<std::int32_t, std::int32_t>> values;
  for (const ParamOverride& queued : state.pendingParams) {
    values.emplace_back(queued.index, queued.value);
  }
  const std::optional<std::string> text =
      state.textPending ? std::optional<std::string>(state.pendingText) : std::nullopt;
  require(fields.text == text && fields.values == values && fields.armed == state.overwriteArmed &&
              fields.recording == state.recording && fields.index == state.nextIndex,
          "the state by the rules is the plug-in's after the step at line " + std::to_string(line));
}

// Hands everything on to the sink and keeps what it saw.
class Watched : public ResultSink {
 public:
  Watched(ResultSink& sink, Seen& seen) : sink_(sink), seen_(seen) {}

  const harness::TextDisplay& display() const override { return sink_.display(); }
  void scriptBegins(const harness::EventScript& script, bool several) override {
    sink_.scriptBegins(script, several);
  }
  void scriptChecked(const harness::EventScript& script,
                     const std::vector<harness::StepWarning>& warnings) override {
    sink_.scriptChecked(script, warnings);
  }
  void scriptsRefused(const harness::ScriptError& error) override { sink_.scriptsRefused(error); }
  void pluginLoaded(std::int32_t linkVersion, bool rulesKnown) override {
    sink_.pluginLoaded(linkVersion, rulesKnown);
  }
  void stepBegins(const StepResult& result) override {
    seen_.begun.push_back(result.line);
    sink_.stepBegins(result);
  }
  harness::CrashText crashText(const std::string& path, const StepResult* step) const override {
    return sink_.crashText(path, step);
  }
  void stepEnds(const StepResult& result) override {
    if (result.state) requireStateIsThePlugins(*result.state, result.line);
    seen_.ended.push_back(result.line);
    seen_.results.push_back(shortly(result, sink_.display()));
    sink_.stepEnds(result);
  }
  void stepStopped(const StepResult& result, const std::string& why) override {
    require(!seen_.stoppedAt, "a run stops once");
    seen_.stoppedAt = result.line;
    seen_.stopWhy = why;
    sink_.stepStopped(result, why);
  }
  void scriptEnds(const std::vector<harness::Remark>& remarks) override {
    sink_.scriptEnds(remarks);
  }
  void pluginUnloaded() override {
    seen_.unloaded = true;
    sink_.pluginUnloaded();
  }
  void recordFile(const std::optional<std::string>& bytes) override {
    seen_.record = bytes;
    sink_.recordFile(bytes);
  }
  void recordChecked(const harness::RecordChecked& check) override {
    seen_.recordChecks.push_back(check.line);
    sink_.recordChecked(check);
  }
  void runEnds(const harness::Tally& tally, int exitStatus, const std::string& errors) override {
    seen_.tally = tally;
    seen_.status = exitStatus;
    sink_.runEnds(tally, exitStatus, errors);
  }
  std::string interruptedOutput() const override { return sink_.interruptedOutput(); }

 private:
  ResultSink& sink_;
  Seen& seen_;
};

// --- JSON ---------------------------------------------------------------------

std::size_t numberOf(const std::map<std::string, std::string>& object, const std::string& key) {
  const auto found = object.find(key);
  require(found != object.end(), "the JSON object has its " + key);
  return static_cast<std::size_t>(std::stoull(found->second));
}

void requireJson(const std::string& output, const Seen& seen, const Outcome& outcome) {
  std::vector<std::size_t> steps;
  std::vector<std::size_t> checks;
  std::size_t ends = 0;
  std::istringstream lines(output);
  std::string text;
  while (std::getline(lines, text)) {
    const std::optional<std::map<std::string, std::string>> object = JsonLine(text).object();
    require(object.has_value(), "each JSON line is one object: " + text);
    const auto kind = object->find("kind");
    require(kind != object->end() && kind->second.starts_with('"'),
            "each JSON object names its kind: " + text);
    if (kind->second == "\"record checked\"") {
      checks.push_back(numberOf(*object, "of"));
    } else if (kind->second == "\"end\"") {
      ++ends;
      JsonLine countsLine(object->at("counts"));
      const auto counts = countsLine.object();
      require(counts && numberOf(*counts, "breaches") == std::size_t(outcome.tally.breaches) &&
                  numberOf(*counts, "warnings") == std::size_t(outcome.tally.warnings) &&
                  numberOf(*counts, "unmet") == std::size_t(outcome.tally.unmetExpectations) &&
                  numberOf(*object, "status") == std::size_t(outcome.status),
              "the JSON end gives the tally and status: " + text);
    } else if (kind->second != "\"text note\"" && object->contains("line")) {
      steps.push_back(numberOf(*object, "line"));
    }
  }
  std::vector<std::size_t> run = seen.ended;
  if (seen.stoppedAt) run.push_back(*seen.stoppedAt);
  require(steps == run, "the JSON objects of the steps name the lines of the steps run, in order");
  require(checks == seen.recordChecks, "the JSON record checks name the expect record steps");
  require(ends == (seen.stoppedAt ? 0u : 1u), "a run that ends gives one JSON end");
}

void requireTranscript(const std::string& output, const Seen& seen) {
  std::size_t at = 0;
  std::vector<std::size_t> run = seen.ended;
  if (seen.stoppedAt) run.push_back(*seen.stoppedAt);
  for (const std::size_t line : run) {
    const std::string heading = "line " + std::to_string(line) + ": ";
    std::size_t found = output.find(heading, at);
    while (found != std::string::npos && found != 0 && output[found - 1] != '\n') {
      found = output.find(heading, found + 1);
    }
    require(found != std::string::npos, "the transcript shows each step run, in order: " + heading);
    at = found + heading.size();
  }
}

// --- The run ------------------------------------------------------------------

// How the input runs the script, besides the choice of script_input.h, whose
// path's form the run does not use (the script is read from its file): the
// choice byte's bits 4 to 6.
struct RunChoice {
  bool rulesKnown = true;
  bool strict = false;     // bit 4: warnings fail the run
  bool strayFile = false;  // bit 5: the record folder holds a file of another name
  bool several = false;    // bit 6: shown as one of several scripts
};

// The run of script on a fresh module state into sink, which the runner
// hands what it shows; seen is what the first of sink's sinks was handed.
Outcome runOnce(const harness::EventScript& script, const RunChoice& choice, ResultSink& sink,
                const Seen& seen, const HostFolder& host) {
  static const simulation::PluginExports exports = linkedExports();
  Outcome outcome;
  bool loaded = true;
  harness::RunHooks hooks;
  // As the command's hook: a folder that holds anything besides the record
  // file is not removed, and the step stops.
  hooks.setRecordFolder = [](bool present) -> std::optional<std::string> {
    std::error_code error;
    if (present) {
      std::filesystem::create_directories(kRecordFolder, error);
    } else if (std::filesystem::exists(std::filesystem::path(kRecordFolder) / kStrayFile)) {
      return std::string("cannot remove the folder ") + kRecordFolder + ": it holds " + kStrayFile +
             " besides the record file";
    } else {
      std::filesystem::remove_all(kRecordFolder, error);
    }
    if (error) return error.message();
    return std::nullopt;
  };
  hooks.unload = [&] {
    std::destroy_at(&moduleState());
    loaded = false;
  };
  host.enterFresh();
  if (choice.strayFile) {
    std::ofstream(std::filesystem::path(kRecordFolder) / kStrayFile) << "not the plug-in's";
  }
  sink.scriptBegins(script, choice.several);
  try {
    harness::runEventScript(script, exports, choice.rulesKnown, sink, hooks, outcome.tally);
    std::ostringstream errors;
    outcome.status = harness::exitStatus(outcome.tally, choice.strict, errors);
    sink.runEnds(outcome.tally, outcome.status, errors.str());
  } catch (const harness::StepError& e) {
    outcome.stopMessage = e.what();
    const std::string where = script.path + ":" + std::to_string(seen.stoppedAt.value_or(0)) + ": ";
    require(seen.stoppedAt && outcome.stopMessage.starts_with(where),
            "a run that stops names the script and the step's line: " + outcome.stopMessage);
    outcome.status = harness::kFailed;
  }
  // The next run starts from the state at load.
  if (loaded) std::destroy_at(&moduleState());
  std::construct_at(&moduleState());
  host.leave();
  return outcome;
}

}  // namespace
}  // namespace quillmark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  using namespace quillmark::fuzz;
  static const HostFolder host;
  ByteReader in(data, size);
  const std::uint8_t first = in.byte();
  ScriptChoice choice = scriptChoice(first);
  choice.pathForm = PathForm::file;
  const std::optional<harness::EventScript> script = readScriptInput(in.rest(), choice);
  if (!script) return 0;
  const RunChoice run{choice.rulesKnown, (first & 0x10) != 0, (first & 0x20) != 0,
                      (first & 0x40) != 0};
  const harness::TextDisplay display =
      choice.codePage ? harness::TextDisplay::decoding(choice.codePage) : harness::TextDisplay();
  std::ostringstream textOut;
  harness::Transcript transcript(textOut, display);
  std::ostringstream jsonOut;
  harness::JsonSink json(jsonOut, display);
  Seen text;
  Seen asJson;
  harness::BothSinks both(std::make_unique<Watched>(transcript, text),
                          std::make_unique<Watched>(json, asJson));
  const Outcome outcome = runOnce(*script, run, both, text, host);

  bool known = false;
  for (const harness::ExitStatusMeaning& status : harness::kExitStatuses) {
    known = known || status.status == outcome.status;
  }
  require(known && outcome.status != harness::kUsageError && outcome.status != harness::kCrashed,
          "a run that ends gives an exit status a run can give");
  require(text.stoppedAt || (text.begun == text.ended && text.unloaded),
          "a run that does not stop ends every step it begins and unloads the plug-in");
  require(text.stoppedAt || (text.tally.breaches == outcome.tally.breaches &&
                             text.tally.warnings == outcome.tally.warnings &&
                             text.tally.unmetExpectations == outcome.tally.unmetExpectations &&
                             text.status == outcome.status),
          "a run that ends hands its sinks its tally and status");
  require(text == asJson, "the transcript and the JSON are handed the same run");
  requireTranscript(textOut.str(), text);
  requireJson(jsonOut.str(), asJson, outcome);
  return 0;
}
