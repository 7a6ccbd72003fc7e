// The crash report: the handlers write only what was prepared before the
// callback. The kind of fault is not named: under Wine on an emulated i386, a
// fault may arrive as another exception than on Windows, and the report must
// read the same.
#include "tools/harness/process/crash_report.h"

#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {
namespace {

struct Report {
  std::string transcriptLines;
  std::string errorLines;
};
// Set while a callback runs; read only by the handler.
const Report* volatile activeReport = nullptr;
int crashed = 1;  // the status a crash ends the harness with

void reportAndEnd() {
  const Report* report = activeReport;
  if (report != nullptr) {
    writeTranscriptLastLine(report->transcriptLines);
    writeRaw(ReportStream::errors, report->errorLines);
  } else {
    writeRaw(ReportStream::errors, "quillmark-host: crashed outside the plug-in's callbacks\n");
  }
  removeOnSuddenEnd();
  restoreStandardStreams();
  endAtOnce(crashed);
}

}  // namespace

void installCrashReport(int crashedStatus) {
  crashed = crashedStatus;
  installFaultHandler(reportAndEnd);
}

CrashGuard::CrashGuard(std::string transcriptLines, std::string errorLines) {
  activeReport = new Report{std::move(transcriptLines), std::move(errorLines)};
}

CrashGuard::~CrashGuard() {
  const Report* report = activeReport;
  activeReport = nullptr;
  delete report;
}

}  // namespace quillmark::harness
