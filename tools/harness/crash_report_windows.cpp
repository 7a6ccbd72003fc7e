// The crash report's platform part on Windows: an unhandled-exception filter,
// and SIGABRT for an abort in the C runtime.
#include <windows.h>

#include <csignal>

#include "tools/harness/crash_report_platform.h"

namespace quillmark::harness {
namespace {

void (*faultHandler)() = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
  faultHandler();
  return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int) {
  faultHandler();
}

}  // namespace

bool writeRaw(ReportStream stream, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(stream == ReportStream::transcript ? STD_OUTPUT_HANDLE
                                                                   : STD_ERROR_HANDLE),
                   bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void endAtOnce(int status) {
  // Not ExitProcess: that would run the crashed module's detach code.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
  std::signal(SIGABRT, onAbort);
  SetUnhandledExceptionFilter(onUnhandledException);
}

}  // namespace quillmark::harness
