// An interrupt's report, the same on every platform.
#include "tools/harness/process/interrupt.h"

#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {

void reportInterrupt() {
  writeTranscriptLastLine(kInterruptedLine);
  writeRaw(ReportStream::errors, kInterruptedError);
  removeOnSuddenEnd();
  restoreStandardStreams();
}

void installInterruptReport() {
  installInterruptHandler(reportInterrupt);
}

}  // namespace quillmark::harness
