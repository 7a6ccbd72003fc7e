// An interrupt's report, the same on every platform.
#include "tools/harness/process/interrupt.h"

#include <atomic>

#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {
namespace {

// Set before an interrupt can use it, and never freed: the handler reads it.
std::atomic<const std::string*> preparedLines{nullptr};

}  // namespace

void prepareInterruptReport(std::string lastLines, bool wholeLines) {
  delete preparedLines.exchange(nullptr);
  preparedLines = new std::string(std::move(lastLines));
  keepTranscriptLinesWhole(wholeLines);
}

InterruptsHeld::InterruptsHeld() {
  holdInterrupts();
}

InterruptsHeld::~InterruptsHeld() {
  releaseInterrupts();
}

void reportInterrupt() {
  // What the run made goes first, and the last lines never wait: with the
  // transcript a pipe nobody reads, they would wait for good.
  removeOnSuddenEnd();
  stopWaitingOnOutput();
  const std::string* lines = preparedLines.load();
  writeTranscriptLastLine(lines != nullptr ? std::string_view(*lines) : kInterruptedLine);
  writeRaw(ReportStream::errors, kInterruptedError);
  restoreStandardStreams();
}

void installInterruptReport() {
  installInterruptHandler(reportInterrupt);
}

}  // namespace quillmark::harness
