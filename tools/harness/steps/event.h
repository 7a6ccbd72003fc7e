// The step 'event': an event command line about to be executed, handed to the
// plug-in (onEventCommand); the host's rules are checked on what it did.
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class EventStep : public Step {
 public:
  EventStep(std::size_t line, EventLine eventLine) : Step(line), line_(std::move(eventLine)) {}
  StepData reading() const override { return EventResult{line_, false, {}, {}}; }
  void run(StepRun& run, StepResult& result) const override;

  const EventLine& eventLine() const { return line_; }

 private:
  EventLine line_;
};

// Reads "CODE \"TEXT\" NUMBER...", as an event step and an expected line write it.
EventLine readEventLine(LineReader& reader);

std::unique_ptr<Step> readEvent(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
