// A sink that shows nothing, for tests: a test's own sink derives from it and
// keeps only what the test looks at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/harness/run/runner.h"

namespace quillmark::tests {

// Every ResultSink hook is overridden with an empty body or an empty value. A derived test sink
// therefore overrides only the hooks it inspects.
class NullSink : public harness::ResultSink {
 public:
  // display returns a reference, so it needs a member that lives as long as the sink. Here that
  // member is a default-constructed TextDisplay.
  const harness::TextDisplay& display() const override { return display_; }
  void scriptChecked(const harness::EventScript&,
                     const std::vector<harness::StepWarning>&) override {}
  void scriptsRefused(const harness::ScriptError&) override {}
  void scriptBegins(const harness::EventScript&, bool) override {}
  void pluginLoaded(std::int32_t, bool) override {}
  void stepBegins(const harness::StepResult&) override {}
  // crashText and interruptedOutput give value-initialized results, which is empty text for the
  // string.
  harness::CrashText crashText(const std::string&, const harness::StepResult*) const override {
    return {};
  }
  void stepEnds(const harness::StepResult&) override {}
  void stepStopped(const harness::StepResult&, const std::string&) override {}
  void scriptEnds(const std::vector<harness::Remark>&) override {}
  void pluginUnloaded() override {}
  void recordFile(const std::optional<std::string>&) override {}
  void recordChecked(const harness::RecordChecked&) override {}
  void runEnds(const harness::Tally&, int, const std::string&) override {}
  std::string interruptedOutput() const override { return {}; }

 private:
  harness::TextDisplay display_;
};

}  // namespace quillmark::tests
