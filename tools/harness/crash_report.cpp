// The crash report: the handlers write only what was prepared before the
// callback. The kind of fault is not named: under Wine on an emulated i386, a
// fault may arrive as another exception than on Windows, and the report must
// read the same.
#include "tools/harness/crash_report.h"

#include "tools/harness/crash_report_platform.h"
#include "tools/harness/process_setup.h"

namespace quillmark::harness {
namespace {

struct Report {
  std::string transcriptLines;
  std::string errorLines;
};
// Set while a callback runs; read only by the handler.
const Report* volatile activeReport = nullptr;

void reportAndEnd() {
  const Report* report = activeReport;
  if (report != nullptr) {
    writeRaw(ReportStream::transcript, report->transcriptLines);
    writeRaw(ReportStream::errors, report->errorLines);
  } else {
    writeRaw(ReportStream::errors, "quillmark-host: crashed outside the plug-in's callbacks\n");
  }
  restoreStandardStreams();
  endAtOnce(kCrashed);
}

}  // namespace

void installCrashReport() {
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
