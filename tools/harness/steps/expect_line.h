// The step 'expect CODE "TEXT" NUMBER...': the line of the event step before
// it must now read so.
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class ExpectLineStep : public Step {
 public:
  // event: the event step whose line it checks, which outlives it.
  ExpectLineStep(std::size_t line, EventLine expected, const EventStep& event)
      : Step(line), expected_(std::move(expected)), event_(event) {}
  StepData reading() const override { return ExpectLineResult{expected_, {}, false}; }
  std::vector<Remark> check() const override;
  void run(StepRun& run, StepResult& result) const override;

  const EventLine& expected() const { return expected_; }

 private:
  EventLine expected_;
  const EventStep& event_;
};

std::unique_ptr<Step> readExpectLine(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
