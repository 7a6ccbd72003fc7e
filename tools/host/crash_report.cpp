// The crash report: signal handlers on Linux, an unhandled-exception filter on
// Windows, both writing only what was prepared before the callback.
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
  std::string transcriptLine;
  std::string errorPrefix;
  std::string errorSuffix;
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

[[noreturn]] void reportAndEnd(std::string_view kind) {
  const Report* report = activeReport;
  if (report != nullptr) {
    writeOut(kTranscript, report->transcriptLine);
    writeOut(kTranscript, kind);
    writeOut(kTranscript, "\n");
    writeOut(kErrors, report->errorPrefix);
    writeOut(kErrors, kind);
    writeOut(kErrors, report->errorSuffix);
  } else {
    writeOut(kErrors, "quillmark-host: crashed outside the plug-in's callbacks: ");
    writeOut(kErrors, kind);
    writeOut(kErrors, "\n");
  }
#if defined(_WIN32)
  // Not ExitProcess: that would run the crashed module's detach code.
  TerminateProcess(GetCurrentProcess(), kCrashExitStatus);
#endif
  _exit(kCrashExitStatus);
}

constexpr std::string_view kInvalidAccess = "an invalid memory access";
constexpr std::string_view kIllegalInstruction = "an illegal instruction";
constexpr std::string_view kArithmeticFault = "an arithmetic fault";

void onAbort(int) {
  reportAndEnd("an abort");
}

#if defined(_WIN32)
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
  switch (exception->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:  // a fault on the guard page, as on Linux
      reportAndEnd(kInvalidAccess);
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      reportAndEnd(kIllegalInstruction);
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      reportAndEnd(kArithmeticFault);
    default:
      reportAndEnd("an unhandled exception");
  }
}
#else
void onFatalSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      reportAndEnd(kInvalidAccess);
    case SIGILL:
      reportAndEnd(kIllegalInstruction);
    case SIGFPE:
      reportAndEnd(kArithmeticFault);
    default:
      reportAndEnd("a fatal signal");
  }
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

CrashWatch::CrashWatch(std::string transcriptLine, std::string errorPrefix,
                       std::string errorSuffix) {
  activeReport =
      new Report{std::move(transcriptLine), std::move(errorPrefix), std::move(errorSuffix)};
}

CrashWatch::~CrashWatch() {
  const Report* report = activeReport;
  activeReport = nullptr;
  delete report;
}

}  // namespace quillmark::host
