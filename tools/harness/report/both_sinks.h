// Two sinks given every result of one run: the transcript and the JSON
// objects from the same steps, where a caller wants both (the browser's page
// takes the steps beside the transcript). The first is the run's own output:
// its display, its crash text and its interrupt line are the run's; the
// second's crash text goes beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/harness/run/runner.h"

namespace quillmark::harness {

class BothSinks : public ResultSink {
 public:
  BothSinks(std::unique_ptr<ResultSink> first, std::unique_ptr<ResultSink> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  const TextDisplay& display() const override { return first_->display(); }
  void scriptChecked(const EventScript& script, const std::vector<StepWarning>& warnings) override;
  void scriptsRefused(const ScriptError& error) override;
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
  void runEnds(const Tally& tally, int exitStatus, const std::string& errors) override;
  std::string interruptedOutput() const override { return first_->interruptedOutput(); }

 private:
  std::unique_ptr<ResultSink> first_;
  std::unique_ptr<ResultSink> second_;
};

}  // namespace quillmark::harness
