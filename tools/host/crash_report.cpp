// The crash report: signal handlers on Linux, an unhandled-exception filter on
// Windows, both writing only what was prepared before the callback. The kind
// of fault is not named: under Wine on an emulated i386, a fault may arrive as
// another exception than on Windows, and the report must read the same.
#include "tools/host/crash_report.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quillmark::host {
namespace {

struct Report {
  std::string transcriptLines;
  std::string errorLines;
};
// Set while a callback runs; read only by the handlers.
const Report* volatile activeReport = nullptr;

#if defined(_WIN32)
void writeOut(DWORD stream, std::string_view bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}
constexpr DWORD kTranscript = STD_OUTPUT_HANDLE;
constexpr DWORD kErrors = STD_ERROR_HANDLE;
#else
void writeOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}
constexpr int kTranscript = 1;
constexpr int kErrors = 2;
#endif

[[noreturn]] void reportAndEnd() {
  const Report* report = activeReport;
  if (report != nullptr) {
    writeOut(kTranscript, report->transcriptLines);
    writeOut(kErrors, report->errorLines);
  } else {
    writeOut(kErrors, "quillmark-host: crashed outside the plug-in's callbacks\n");
  }
#if defined(_WIN32)
  // Not ExitProcess: that would run the crashed module's detach code.
  TerminateProcess(GetCurrentProcess(), kCrashExitStatus);
#endif
  _exit(kCrashExitStatus);
}

void onAbort(int) {
  reportAndEnd();
}

#if defined(_WIN32)
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
  reportAndEnd();
}
#else
void onFatalSignal(int) {
  reportAndEnd();
}
#endif

}  // namespace

void installCrashReport() {
  std::signal(SIGABRT, onAbort);
#if defined(_WIN32)
  SetUnhandledExceptionFilter(onUnhandledException);
#else
  // Its own stack, so that a plug-in that overflows its stack is reported too.
  static char handlerStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
#endif
}

CrashWatch::CrashWatch(std::string transcriptLines, std::string errorLines) {
  activeReport = new Report{std::move(transcriptLines), std::move(errorLines)};
}

CrashWatch::~CrashWatch() {
  const Report* report = activeReport;
  activeReport = nullptr;
  delete report;
}

}  // namespace quillmark::host
