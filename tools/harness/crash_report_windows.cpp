// The crash report's platform part on Windows: an unhandled-exception filter,
// SIGABRT for an abort in the C runtime, and a TLS callback for the process's
// end.
#include <windows.h>

#include <csignal>
#include <cstdlib>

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

void (*processEndHandler)() = nullptr;

// The program's TLS callback: the system calls it with DLL_PROCESS_DETACH
// when the process ends the usual way, in the thread that called
// ExitProcess, also one in a plug-in (whose exit() calls ExitProcess).
void NTAPI onTlsEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_DETACH && processEndHandler != nullptr) processEndHandler();
}

}  // namespace

// Among the image's TLS callbacks, which mingw's runtime gathers from the
// .CRT$XL* sections.
extern "C" __attribute__((section(".CRT$XLQ"), used))
const PIMAGE_TLS_CALLBACK quillmarkProcessEndCallback = onTlsEvent;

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

void installProcessEndHandler(void (*onEnd)()) {
  processEndHandler = onEnd;
  // exit() in a plug-in runs the C runtime's exit handlers, which Wine's
  // process end does not follow with the TLS callback.
  std::atexit([] { processEndHandler(); });
}

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
  std::signal(SIGABRT, onAbort);
  SetUnhandledExceptionFilter(onUnhandledException);
}

}  // namespace quillmark::harness
