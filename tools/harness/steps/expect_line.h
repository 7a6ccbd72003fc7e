// The step 'expect CODE "TEXT" NUMBER...': the line of the event step before
// it must now read so.
#pragma once

#include <memory>

#include "tools/harness/line_reader.h"
#include "tools/harness/step.h"
#include "tools/harness/steps/event.h"

namespace quillmark::harness {

class ExpectLineStep : public Step {
 public:
  // event: the event step whose line it checks, which outlives it.
  ExpectLineStep(std::size_t line, EventLine expected, const EventStep& event)
      : Step(line), expected_(std::move(expected)), event_(event) {}
  std::string_view kind() const override { return "expect line"; }
  std::vector<std::string> check() const override;
  void run(StepRun& run, StepResult& result) const override;
  std::string heading(const TextDisplay& display) const override;
  std::string shown(const StepResult& result, const TextDisplay& display) const override;
  const EventStep* lineChecked() const override { return &event_; }

  const EventLine& expected() const { return expected_; }

 private:
  EventLine expected_;
  const EventStep& event_;
};

// Where an expected line first differs from the line that came, as the
// transcript's "first difference:" says it; "none" when they are the same.
std::string lineDifference(const EventLine& wanted, const EventLine& got,
                           const TextDisplay& display);

std::unique_ptr<Step> readExpectLine(LineReader& reader, std::size_t line, const Step* previous);

}  // namespace quillmark::harness
