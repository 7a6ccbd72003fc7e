// The crash report: the handlers write only what was prepared before the
// callback. The kind of fault is not named: under Wine on an emulated i386, a
// fault may arrive as another exception than on Windows, and the report must
// read the same.
#include "tools/harness/process/crash_report.h"

#include "simulation/utf8_path.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {
namespace {

struct Report {
  std::string transcriptLines;
  std::string errorLines;
  std::string exitLines;
  std::string besideLines;
};
// Set while a callback runs; read only by the handler.
const Report* volatile activeReport = nullptr;
int crashed = 1;  // the status a crash ends the harness with

void reportAndEnd() {
  const Report* report = activeReport;
  if (report != nullptr) {
    writeTranscriptLastLine(report->transcriptLines);
    endStepsBesideTranscript(report->besideLines);
    writeRaw(ReportStream::errors, report->errorLines);
  } else {
    writeRaw(ReportStream::errors, "quillmark-host: crashed outside the plug-in's callbacks\n");
  }
  removeOnSuddenEnd();
  restoreStandardStreams();
  endAtOnce(crashed);
}

// The process is ending the usual way: by the plug-in, if a callback runs.
void reportIfInACallback() {
  const Report* report = activeReport;
  if (report == nullptr) return;
  writeTranscriptLastLine(report->transcriptLines);
  endStepsBesideTranscript(report->besideLines);
  writeRaw(ReportStream::errors, report->exitLines);
  removeOnSuddenEnd();
  restoreStandardStreams();
  endAtOnce(crashed);
}

}  // namespace

void installCrashReport(int crashedStatus) {
  crashed = crashedStatus;
  installFaultHandler(reportAndEnd);
  installProcessEndHandler(reportIfInACallback);
}

void watchPluginEnds(const std::string& path) {
  watchModuleEnds(simulation::pathFromUtf8(path));
}

CrashGuard::CrashGuard(std::string transcriptLines, std::string errorLines, std::string exitLines,
                       std::string besideLines) {
  activeReport = new Report{std::move(transcriptLines), std::move(errorLines), std::move(exitLines),
                            std::move(besideLines)};
}

CrashGuard::~CrashGuard() {
  const Report* report = activeReport;
  activeReport = nullptr;
  delete report;
}

}  // namespace quillmark::harness
