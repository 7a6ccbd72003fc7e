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
  void scriptBegins(const EventScript& script, bool several) override;
  void pluginLoaded(std::int32_t linkVersion, bool rulesKnown) override;
  void stepBegins(const Step& step) override;
  std::string crashOutput(const Step* step, const char* callback) const override;
  void stepEnds(const Step& step, const StepResult& result) override;
  void stepStopped(const Step& step, const std::string& why) override;
  void scriptEnds(const std::vector<Remark>& remarks) override;
  void pluginUnloaded() override;
  void recordFile(const std::optional<std::string>& bytes) override;
  void recordExpectation(const Step& step, const std::optional<std::string>& expected, bool met,
                         const std::optional<std::string>& actual) override;
  void runEnds(const Tally&, int) override {}

 private:
  void remarks(const std::vector<Remark>& remarks);
  std::ostream& out_;
  const TextDisplay display_;
  bool midLine_ = false;  // the step's first line waits for the plug-in's answer
};

}  // namespace quillmark::harness
