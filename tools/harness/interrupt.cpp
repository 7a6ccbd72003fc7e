// An interrupt's report, the same on every platform.
#include "tools/harness/interrupt.h"

#include "tools/harness/crash_report_platform.h"
#include "tools/harness/process_setup.h"
#include "tools/harness/sudden_end.h"

namespace quillmark::harness {

void reportInterrupt() {
  writeTranscriptLastLine(kInterruptedLine);
  writeRaw(ReportStream::errors, kInterruptedError);
  removeOnSuddenEnd();
  restoreStandardStreams();
}

}  // namespace quillmark::harness
