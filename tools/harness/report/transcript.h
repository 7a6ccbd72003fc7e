// The transcript: the text sink, what the harness shows of a run by default.
// Every piece is flushed as it is written, and a step's first line is written
// before the plug-in is called, so that a crash keeps every step before it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/harness/run/runner.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

class Transcript : public ResultSink {
 public:
  // display: how the author's bytes are shown.
  explicit Transcript(std::ostream& out, TextDisplay display = {})
      : out_(out), display_(std::move(display)) {}

  const TextDisplay& display() const override { return display_; }
  void scriptChecked(const EventScript& script, const std::vector<StepWarning>& warnings) override;
  // The error output says it all.
  void scriptsRefused(const ScriptError&) override {}
  void scriptBegins(const EventScript& script, bool several) override;
  void pluginLoaded(std::int32_t linkVersion, bool rulesKnown) override;
  void stepBegins(const StepResult& result) override;
  CrashText crashText(const std::string& path, const StepResult* step) const override;
  void stepEnds(const StepResult& result) override;
  void stepStopped(const StepResult& result, const std::string& why) override;
  void scriptEnds(const std::vector<Remark>& remarks) override;
  void pluginUnloaded() override;
  void recordFile(const std::optional<std::string>& bytes) override;
  void recordChecked(const RecordChecked& check) override;
  void runEnds(const Tally&, int, const std::string&) override {}
  std::string interruptedOutput() const override;

 private:
  void remarks(const std::vector<Remark>& remarks);
  std::ostream& out_;
  const TextDisplay display_;
};

}  // namespace quillmark::harness
