// The JSON sink (--format json): JSON Lines on standard output, one object per
// step and a closing object, with the schema in docs/authors-guide.md. Text
// is in the script's escapes as the transcript shows it, without the quotes,
// so that the script reader reads it back to the same bytes; where an escape
// hides them, the bytes are given beside it as hex, and the script's object
// names the code page the rest is in.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "tools/harness/run/runner.h"

namespace quillmark::harness {

class JsonSink : public ResultSink {
 public:
  explicit JsonSink(std::ostream& out, TextDisplay display = {})
      : out_(out), display_(std::move(display)) {}

  const TextDisplay& display() const override { return display_; }
  void scriptChecked(const EventScript& script, const std::vector<StepWarning>& warnings) override;
  void scriptsRefused(const ScriptError& error) override;
  void scriptBegins(const EventScript& script, bool several) override;
  void pluginLoaded(std::int32_t linkVersion, bool rulesKnown) override;
  void stepBegins(const StepResult&) override {}
  CrashText crashText(const std::string& path, const StepResult* step) const override;
  void stepEnds(const StepResult& result) override;
  void stepStopped(const StepResult& result, const std::string& why) override;
  void scriptEnds(const std::vector<Remark>& remarks) override;
  void pluginUnloaded() override {}
  void recordFile(const std::optional<std::string>& bytes) override;
  void recordChecked(const RecordChecked& check) override;
  void runEnds(const Tally& tally, int exitStatus, const std::string& errors) override;
  std::string interruptedOutput() const override;

 private:
  void write(const std::string& object);
  std::ostream& out_;
  const TextDisplay display_;
  // The pending text of the script's last stateFields (null: none pending),
  // so that a step gives the text only when it changed, and only what was
  // added when it grew: a script of N appends writes each once, not N times.
  std::optional<std::optional<std::string>> shownText_;
};

// text as a JSON string, in double quotes.
std::string jsonString(std::string_view text);

}  // namespace quillmark::harness
