// The harness's host side: module loading, host records and the transcript.
#include "tools/host/script_runner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "engine/comment_commands.h"
#include "host/host_string.h"
#include "host/record_path.h"
#include "host/records.h"
#include "shell/exports.h"
#include "simulation/host_contract.h"
#include "simulation/loaded_module.h"
#include "simulation/plugin_exports.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "tools/host/crash_report.h"
#include "tools/host/plugin_watch.h"

namespace quillmark::host {
namespace {

using simulation::HostRoutine;
using simulation::LoadedModule;
using simulation::SimulatedHost;

// What a host puts in the bytes of a line the plug-in must not touch.
constexpr std::uint32_t kUntouchedMark = 0x5A5A5A5Au;

// Declared ahead because Session calls both before their definitions further down.
std::optional<std::string> readRecordFile();
void printRecordLines(std::string_view bytes, std::ostream& out);

// Every export is looked up by name and the names of absent ones are collected in missing, so one
// PluginError lists them all. Only then is the version read, by copying sizeof(int32_t) bytes from
// the linkVersion export's address. A plug-in of any other version is refused before any callback
// runs.
simulation::PluginExports resolveExports(const LoadedModule& module, const std::string& path) {
  std::string missing;
  const simulation::PluginExports exports = simulation::resolvePluginExports(module, missing);
  if (!missing.empty())
    throw PluginError("the plug-in " + path + " lacks the export(s) " + missing);
  std::int32_t version;
  std::memcpy(&version, exports.linkVersion, sizeof version);
  if (version != kHostLinkVersion) {
    throw PluginError("the plug-in " + path + " has linkVersion " + std::to_string(version) +
                      "; this host runs only plug-ins of version " +
                      std::to_string(kHostLinkVersion));
  }
  return exports;
}

// Renders the values comma separated in brackets, for example {5, -1} gives "[5, -1]" and an empty
// list gives "[]".
std::string parameterList(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// The form shared by event, now and expect lines, for example code 101, text "a" and {5} give 101
// "a" [5].
std::string lineText(std::int32_t code, std::string_view text,
                     const std::vector<std::int32_t>& parameters) {
  return std::to_string(code) + " " + quotedBytes(text) + " " + parameterList(parameters);
}

// The line an event step left, as the transcript and the expect steps see it.
struct LineAfter {
  std::int32_t code = 0;
  std::string text;
  std::vector<std::int32_t> parameters;
};

// Carries one run's state from step to step. line_ names the script line in crash reports, last_
// holds the line the latest event step left for the expect steps after it, and outcome_ counts
// what was marked. The host is the process-wide SimulatedHost, so a Session assumes no other user
// of it.
class Session {
 public:
  Session(const simulation::PluginExports& exports, const EventScript& script,
          std::ostream& transcript)
      : exports_(exports), script_(script), out_(transcript), host_(SimulatedHost::instance()) {}

  // The flush puts this step's transcript on the stream before the next step calls the plug-in
  // again.
  void run(const Step& step) {
    line_ = step.line;
    out_ << "line " << step.line << ": ";
    std::visit([&](const auto& action) { perform(action); }, step.action);
    out_.flush();
    host_.reset();  // the host frees the records of the step
  }

  // After the plug-in is unloaded: what the author may have forgotten.
  void end() {
    out_ << "end of script\n";
    for (const std::string& text : watch_.endWarnings()) warn(text);
  }

  // The record file's expect steps, once the plug-in is unloaded.
  void checkRecordExpectations() {
    for (const Step& step : script_.steps) {
      const auto* expected = std::get_if<ExpectRecordStep>(&step.action);
      if (expected == nullptr) continue;
      const std::optional<std::string> actual = readRecordFile();
      out_ << "expect record of line " << step.line << ": ";
      if (actual == expected->bytes) {
        out_ << "met\n";
        continue;
      }
      ++outcome_.unmetExpectations;
      out_ << "not met: expected ";
      if (!expected->bytes) {
        out_ << "no record file\n";
      } else {
        out_ << "this record file\n";
        printRecordLines(*expected->bytes, out_);
      }
    }
  }

  const RunOutcome& outcome() const { return outcome_; }

 private:
  // Calls the plug-in; a crash in the call is reported as this step's. midLine:
  // the transcript's line is not finished yet.
  template <typename Call>
  auto callPlugin(const char* callback, Call&& call, bool midLine = false) {
    out_.flush();
    const std::string where = script_.path + ":" + std::to_string(line_);
    const CrashWatch watch(
        std::string(midLine ? "\n" : "") + "  !! the plug-in crashed in " + callback + "\n",
        "quillmark-host: " + where + ": the plug-in crashed in " + callback +
            "\nquillmark-host: stopped there; the steps after it did not run\n");
    return call();
  }

  void perform(const TitleScreenStep&) {
    out_ << "title screen\n";
    callPlugin("onInitTitleScreen", [&] { exports_.onInitTitleScreen(); });
    // The watch follows the plug-in, so the printed state is the one predicted after the callback.
    watch_.titleScreen();
    out_ << "  state: " << watch_.stateText() << "\n";
  }

  void perform(const ExitStep&) {
    out_ << "exit\n";
    callPlugin("onExit", [&] { exports_.onExit(); });
    watch_.exit();
  }

  void perform(const FolderStep& step) {
    const std::string folder = recordFolder();
    // The error_code overloads report instead of throwing. A folder that already exists, or one
    // already missing, gives no error. Any other failure becomes a StepError, which runEventScript
    // prefixes with the script path and line.
    std::error_code error;
    if (step.present) {
      out_ << "folder " << folder << " present\n";
      std::filesystem::create_directories(folder, error);
    } else {
      out_ << "folder " << folder << " missing\n";
      std::filesystem::remove_all(folder, error);
    }
    if (error) {
      out_ << "  stopped: " << error.message() << "\n";
      throw StepError(std::string(step.present ? "cannot create" : "cannot remove") +
                      " the folder " + folder + ": " + error.message());
    }
  }

  void perform(const CommentStep& step) {
    out_ << "comment " << quotedBytes(step.rawText) << "\n";
    // The raw text and the parse live in the host's memory, as a host keeps them.
    char* raw = static_cast<char*>(host_.allocate(step.rawText.size() + 1));
    std::memcpy(raw, step.rawText.c_str(), step.rawText.size() + 1);
    // Value-initialised in host memory, so the bytes after the copied name and any number not
    // given stay zero.
    auto* data = new (host_.allocate(sizeof(CommentData))) CommentData{};
    std::memcpy(data->commandName, step.commandName.data(), step.commandName.size());
    data->parameterCount = step.parameterCount;
    // Only the first two numbers reach the plug-in, and the transcript marks any further ones with
    // "...".
    if (!step.numbers.empty()) data->firstNumber = step.numbers[0];
    if (step.numbers.size() > 1) data->secondNumber = step.numbers[1];

    const bool result = callPlugin("onComment", [&] { return exports_.onComment(raw, data); });
    // Called after the callback with the same buffers the plug-in got, as PluginWatch::comment
    // requires.
    watch_.comment(raw, *data);

    out_ << "  command " << quotedBytes(step.commandName) << ", ";
    if (const auto text = appendedText(step)) {
      // The host's parameters mean nothing to this command: show what it takes.
      out_ << "text " << quotedBytes(*text);
    } else if (step.numbers.empty()) {
      out_ << "no parameters";
    } else {
      // For example the numbers {1.5, 2, 3} print as "3 parameters [1.5, 2, ...]".
      out_ << step.numbers.size() << (step.numbers.size() == 1 ? " parameter [" : " parameters [");
      out_ << numberText(step.numbers[0]);
      if (step.numbers.size() > 1) out_ << ", " << numberText(step.numbers[1]);
      if (step.numbers.size() > 2) out_ << ", ...";
      out_ << "]";
    }
    out_ << " -> " << (result ? "true" : "false") << "\n";
    for (const std::string& text : commentWarnings(step)) warn(text);
    out_ << "  state: " << watch_.stateText() << "\n";
  }

  void perform(const EventStep& step) {
    auto* line = new (host_.allocate(sizeof(ScriptLine))) ScriptLine{};
    // The untouched fields carry the mark so that HostContractCheck can compare them against what
    // the plug-in leaves.
    line->untouched0 = kUntouchedMark;
    line->untouched8 = kUntouchedMark;
    line->code = step.code;
    line->stringParameter = host_.makeString(step.stringParameter);
    line->parameterCount = static_cast<std::int32_t>(step.parameters.size());
    line->parameters = host_.makeParameters(step.parameters);
    // This copy keeps the parameter pointer and count the host handed out, so the values read
    // after the call come from the host's own array even if the plug-in re-points the line's
    // fields.
    const ScriptLine before = *line;
    const simulation::HostContractCheck contract(host_, *line, step.parameters.size());
    // The watch sees the line before the plug-in does, as PluginWatch::event requires.
    const std::vector<std::string> warnings = watch_.event(step);

    out_ << "event " << lineText(step.code, step.stringParameter, step.parameters);
    const bool result = callPlugin(
        "onEventCommand", [&] { return exports_.onEventCommand(line); }, true);
    out_ << " -> " << (result ? "true" : "false") << "\n";

    // The text is read from whatever string the line holds after the call, which the plug-in may
    // have replaced through the host routines.
    last_ = LineAfter{line->code, std::string(hostStringView(line->stringParameter)),
                      simulation::parameterValues(before.parameters, before.parameterCount)};
    // Each change is appended with a leading ", ". substr(1) drops only the comma, so ", the code,
    // parameter 2" prints as "  changed the code, parameter 2". Both parameter lists have the
    // host's count, so indexing step.parameters is in range.
    std::string changed;
    if (last_.code != step.code) changed += ", the code";
    if (last_.text != step.stringParameter) changed += ", the string parameter";
    for (std::size_t i = 0; i < last_.parameters.size(); ++i) {
      if (last_.parameters[i] != step.parameters[i]) {
        changed += ", parameter " + std::to_string(i + 1);
      }
    }
    if (changed.empty()) {
      out_ << "  unchanged\n";
    } else {
      out_ << "  now " << lineText(last_.code, last_.text, last_.parameters) << "\n";
      out_ << "  changed" << changed.substr(1) << "\n";
    }
    reportHostRoutineCalls();
    for (const std::string_view rule : contract.breaches(*line)) breach(rule);
    for (const std::string& text : warnings) warn(text);
  }

  void perform(const ExpectLineStep& step) {
    out_ << "expect " << lineText(step.code, step.stringParameter, step.parameters) << "\n";
    // Compared with last_, which before any event step is code 0, empty text and no parameters.
    if (step.code == last_.code && step.stringParameter == last_.text &&
        step.parameters == last_.parameters) {
      out_ << "  met\n";
      return;
    }
    ++outcome_.unmetExpectations;
    out_ << "  not met: the line is " << lineText(last_.code, last_.text, last_.parameters) << "\n";
  }

  // Only noted here, because checkRecordExpectations does the comparison after unload.
  void perform(const ExpectRecordStep& step) {
    out_ << (step.bytes ? "expect record" : "expect no record")
         << ", checked once the plug-in is unloaded\n";
  }

  void reportHostRoutineCalls() {
    // Lists the routines the plug-in called, in call order, for example "  host routines:
    // setHostString 5 bytes, releaseHostString".
    if (host_.calls().empty()) return;
    out_ << "  host routines:";
    const char* separator = " ";
    for (const auto& call : host_.calls()) {
      if (call.routine == HostRoutine::release) {
        out_ << separator << "releaseHostString";
      } else {
        out_ << separator << "setHostString " << call.count << " bytes";
      }
      separator = ", ";
    }
    out_ << "\n";
  }

  void breach(std::string_view what) {
    out_ << "  !! " << what << "\n";
    ++outcome_.contractBreaches;
  }

  void warn(const std::string& what) {
    out_ << "  warning: " << what << "\n";
    ++outcome_.warnings;
  }

  const simulation::PluginExports& exports_;
  const EventScript& script_;
  std::ostream& out_;
  SimulatedHost& host_;
  PluginWatch watch_;
  RunOutcome outcome_;
  std::size_t line_ = 0;
  LineAfter last_;
};

std::optional<std::string> readRecordFile() {
  std::error_code error;
  // A path that is a folder, or that cannot be examined, is treated like a missing file.
  if (!std::filesystem::is_regular_file(kRecordFilePath, error)) return std::nullopt;
  return simulation::readFileBytes(kRecordFilePath);
}

// Splits on CR LF only, so a bare LF stays inside its line. A trailing piece without CR LF still
// counts as a line: "a\r\nb" gives ["a", "b"], "a\r\n" gives ["a"], and "" gives none.
std::vector<std::string_view> recordLines(std::string_view bytes) {
  constexpr std::string_view kLineEnd = "\r\n";
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find(kLineEnd);
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + kLineEnd.size());
  }
  return lines;
}

// One line per record line, each "  |", a blank and the line in the script's
// escapes: what an 'expect record' step reads back.
void printRecordLines(std::string_view bytes, std::ostream& out) {
  const std::vector<std::string_view> lines = recordLines(bytes);
  // Marks a last line that has no CR LF, so "a\r\nb" prints "  | a" then "  | b   (no line end)".
  // An empty line prints as "  |" with no trailing blank.
  const bool endsInLineEnd = bytes.empty() || bytes.ends_with("\r\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown = "  |";
    if (!lines[i].empty()) shown += ' ';
    appendEscaped(shown, lines[i], false);
    if (i + 1 == lines.size() && !endsInLineEnd) shown += "   (no line end)";
    out << shown << "\n";
  }
}

void printRecordFile(std::ostream& out) {
  const std::optional<std::string> bytes = readRecordFile();
  if (!bytes) {
    out << "no record file\n";
    return;
  }
  const std::size_t lines = recordLines(*bytes).size();
  out << "record file: " << bytes->size() << " bytes, " << lines << " lines";
  // The CR LF note appears only when there is at least one line. A file without any CR LF still
  // counts as one line and gets the note, while its line shows "(no line end)".
  out << (lines == 0 ? "" : ", each line ending in CR LF") << "\n";
  printRecordLines(*bytes, out);
}

}  // namespace

std::string recordFolder() {
  // The path is relative, so the folder is resolved against the current directory.
  return std::filesystem::path(kRecordFilePath).parent_path().string();
}

RunOutcome runEventScript(const EventScript& script, const std::string& pluginPath,
                          std::ostream& transcript) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(pluginPath, error)) {
    throw PluginError("there is no plug-in at " + pluginPath);
  }
  SimulatedHost& host = SimulatedHost::instance();  // the host routines at their entry points
  // Clears anything the singleton host still holds before this plug-in is loaded.
  host.reset();
  std::unique_ptr<LoadedModule> module;
  try {
    module = std::make_unique<LoadedModule>(pluginPath);
  } catch (const std::runtime_error& e) {
    // Load failures become PluginError, so callers can tell that no step ran.
    throw PluginError(std::string("the plug-in could not be loaded: ") + e.what());
  }
  const simulation::PluginExports exports = resolveExports(*module, pluginPath);
  transcript << "plug-in loaded, linkVersion " << *exports.linkVersion << "\n";

  Session session(exports, script, transcript);
  for (const Step& step : script.steps) {
    try {
      session.run(step);
    } catch (const StepError& e) {
      // The step's message is prefixed with script path and line. The steps after it do not run,
      // and the plug-in is left loaded.
      throw StepError(script.path + ":" + std::to_string(step.line) + ": " + e.what());
    }
  }
  // End warnings are written while the plug-in is still loaded, and unloading gets its own
  // CrashWatch.
  session.end();
  transcript.flush();
  {
    const CrashWatch watch(
        "  !! the plug-in crashed while it was unloaded\n",
        "quillmark-host: " + script.path + ": the plug-in crashed while it was unloaded\n");
    module->unload();
  }
  transcript << "plug-in unloaded\n";
  // Read after unload, so the file shown and checked is whatever is on disk once the plug-in is
  // gone.
  printRecordFile(transcript);
  session.checkRecordExpectations();
  transcript.flush();
  return session.outcome();
}

}  // namespace quillmark::host
