// The harness's host side: module loading, host records and the transcript.
#include "tools/host/script_runner.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "host/host_string.h"
#include "host/record_path.h"
#include "host/records.h"
#include "shell/exports.h"
#include "support/fake_host.h"
#include "support/loaded_module.h"
#include "support/plugin_exports.h"
#include "support/temp_directory.h"

namespace quillmark::host {
namespace {

using testing::FakeHost;
using testing::HostRoutine;
using testing::LoadedModule;

// What a host puts in the bytes of a line the plug-in must not touch.
constexpr std::uint32_t kUntouchedMark = 0x5A5A5A5Au;

testing::PluginExports resolveExports(const LoadedModule& module, const std::string& path) {
  std::string missing;
  const testing::PluginExports exports = testing::resolvePluginExports(module, missing);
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

std::string parameterList(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string lineText(std::int32_t code, std::string_view text,
                     const std::vector<std::int32_t>& parameters) {
  return std::to_string(code) + " " + quotedBytes(text) + " " + parameterList(parameters);
}

class Session {
 public:
  Session(const testing::PluginExports& exports, std::ostream& transcript)
      : exports_(exports), out_(transcript), host_(FakeHost::instance()) {}

  void run(const Step& step) {
    out_ << "line " << step.line << ": ";
    std::visit([&](const auto& action) { perform(action); }, step.action);
    host_.reset();  // the host frees the records of the step
  }

  int contractBreaches() const { return breaches_; }

 private:
  void perform(const TitleScreenStep&) {
    out_ << "title screen\n";
    exports_.onInitTitleScreen();
  }

  void perform(const ExitStep&) {
    out_ << "exit\n";
    exports_.onExit();
  }

  void perform(const FolderStep& step) {
    const std::string folder = recordFolder();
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
    auto* data = new (host_.allocate(sizeof(CommentData))) CommentData{};
    std::memcpy(data->commandName, step.commandName.data(), step.commandName.size());
    data->parameterCount = step.parameterCount;
    if (!step.numbers.empty()) data->firstNumber = step.numbers[0];
    if (step.numbers.size() > 1) data->secondNumber = step.numbers[1];

    const bool result = exports_.onComment(raw, data);

    out_ << "  command " << quotedBytes(step.commandName) << ", ";
    if (step.numbers.empty()) {
      out_ << "no parameters";
    } else {
      out_ << step.numbers.size() << (step.numbers.size() == 1 ? " parameter [" : " parameters [");
      out_ << numberText(step.numbers[0]);
      if (step.numbers.size() > 1) out_ << ", " << numberText(step.numbers[1]);
      if (step.numbers.size() > 2) out_ << ", ...";
      out_ << "]";
    }
    out_ << " -> " << (result ? "true" : "false") << "\n";
  }

  void perform(const EventStep& step) {
    auto* line = new (host_.allocate(sizeof(ScriptLine))) ScriptLine{};
    line->untouched0 = kUntouchedMark;
    line->untouched8 = kUntouchedMark;
    line->code = step.code;
    line->stringParameter = host_.makeString(step.stringParameter);
    line->parameterCount = static_cast<std::int32_t>(step.parameters.size());
    line->parameters = host_.makeParameters(step.parameters);
    const ScriptLine before = *line;

    const bool result = exports_.onEventCommand(line);

    out_ << "event " << lineText(step.code, step.stringParameter, step.parameters) << " -> "
         << (result ? "true" : "false") << "\n";
    checkLine(before, *line);
    const std::string_view text = hostStringView(line->stringParameter);
    const std::vector<std::int32_t> values =
        testing::parameterValues(before.parameters, before.parameterCount);
    std::string changed;
    if (line->code != step.code) changed += ", the code";
    if (text != step.stringParameter) changed += ", the string parameter";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] != step.parameters[i]) changed += ", parameter " + std::to_string(i + 1);
    }
    if (changed.empty()) {
      out_ << "  unchanged\n";
    } else {
      out_ << "  now " << lineText(line->code, text, values) << "\n";
      out_ << "  changed" << changed.substr(1) << "\n";
    }
    reportHostRoutineCalls(before, *line);
  }

  // The plug-in may change the string parameter (only through the host's
  // routines) and the values of the numeric parameters, nothing else.
  void checkLine(const ScriptLine& before, const ScriptLine& after) {
    if (after.untouched0 != before.untouched0 || after.untouched8 != before.untouched8) {
      breach("the plug-in wrote into bytes of the line it must not touch");
    }
    if (after.code != before.code) breach("the plug-in changed the line's code");
    if (after.parameterCount != before.parameterCount || after.parameters != before.parameters) {
      breach("the plug-in changed the line's parameter count or array");
    }
    if (!host_.guardsIntact(before.parameters, static_cast<std::size_t>(before.parameterCount))) {
      breach("the plug-in wrote outside the line's numeric parameters");
    }
  }

  void reportHostRoutineCalls(const ScriptLine& before, ScriptLine& line) {
    if (host_.calls().empty()) return;
    out_ << "  host routines:";
    const char* separator = " ";
    HostAddress field = before.stringParameter;
    for (const auto& call : host_.calls()) {
      if (call.routine == HostRoutine::release) {
        out_ << separator << "releaseHostString";
        if (call.fieldBefore == 0) breach("releaseHostString was called on an empty field");
        field = 0;
      } else {
        out_ << separator << "setHostString " << call.count << " bytes";
        if (call.fieldBefore != 0 || field != 0) breach("setHostString on a field not emptied");
        if (call.count < 1) breach("setHostString was called with fewer than 1 byte");
        field = 1;
      }
      if (call.field != &line.stringParameter) {
        breach("a host routine was called on a field other than the string parameter");
      }
      separator = ", ";
    }
    out_ << "\n";
  }

  void breach(const std::string& what) {
    out_ << "  !! " << what << "\n";
    ++breaches_;
  }

  const testing::PluginExports& exports_;
  std::ostream& out_;
  FakeHost& host_;
  int breaches_ = 0;
};

void printRecordFile(std::ostream& out) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(kRecordFilePath, error)) {
    out << "no record file\n";
    return;
  }
  const std::string bytes = testing::readFileBytes(kRecordFilePath);
  constexpr std::string_view kLineEnd = "\r\n";
  std::vector<std::string_view> lines;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const auto end = rest.find(kLineEnd);
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + kLineEnd.size());
  }
  const bool endsInLineEnd = bytes.empty() || bytes.ends_with(kLineEnd);
  out << "record file: " << bytes.size() << " bytes, " << lines.size() << " lines";
  out << (lines.empty() ? "" : ", each line ending in CR LF") << "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown = "  |";
    if (!lines[i].empty()) shown += ' ';
    appendEscaped(shown, lines[i], false);
    if (i + 1 == lines.size() && !endsInLineEnd) shown += "   (no line end)";
    out << shown << "\n";
  }
}

}  // namespace

std::string recordFolder() {
  return std::filesystem::path(kRecordFilePath).parent_path().string();
}

RunOutcome runEventScript(const EventScript& script, const std::string& pluginPath,
                          std::ostream& transcript) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(pluginPath, error)) {
    throw PluginError("there is no plug-in at " + pluginPath);
  }
  FakeHost& host = FakeHost::instance();  // the host routines at their entry points
  host.reset();
  std::unique_ptr<LoadedModule> module;
  try {
    module = std::make_unique<LoadedModule>(pluginPath);
  } catch (const std::runtime_error& e) {
    throw PluginError(std::string("the plug-in could not be loaded: ") + e.what());
  }
  const testing::PluginExports exports = resolveExports(*module, pluginPath);
  transcript << "plug-in loaded, linkVersion " << *exports.linkVersion << "\n";

  Session session(exports, transcript);
  for (const Step& step : script.steps) {
    try {
      session.run(step);
    } catch (const StepError& e) {
      throw StepError(script.path + ":" + std::to_string(step.line) + ": " + e.what());
    }
  }
  module->unload();
  transcript << "end of script, plug-in unloaded\n";
  printRecordFile(transcript);
  return RunOutcome{session.contractBreaches()};
}

}  // namespace quillmark::host
