// The crash report's platform part on Windows: an unhandled-exception filter,
// SIGABRT for an abort in the C runtime, and for the process's end a TLS
// callback and the plug-in's ExitProcess sent to the harness.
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

// In place of ExitProcess for a watched module: the report while a callback
// runs, else the process ends as asked.
void WINAPI exitProcessOfModule(UINT status) {
  if (processEndHandler != nullptr) processEndHandler();
  ExitProcess(status);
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

void watchModuleEnds(const std::filesystem::path& path) {
  // Under Wine no TLS callback sees ExitProcess: the module's own call is
  // sent to exitProcessOfModule, through its import table.
  const HMODULE module = GetModuleHandleW(path.c_str());
  const FARPROC exitProcess = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ExitProcess");
  if (module == nullptr || exitProcess == nullptr) return;
  auto* const base = reinterpret_cast<BYTE*>(module);
  const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* from = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       from->Name != 0; ++from) {
    for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
         entry->u1.Function != 0; ++entry) {
      if (entry->u1.Function != reinterpret_cast<ULONG_PTR>(exitProcess)) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      entry->u1.Function = reinterpret_cast<ULONG_PTR>(&exitProcessOfModule);
      VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
    }
  }
}

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
  std::signal(SIGABRT, onAbort);
  SetUnhandledExceptionFilter(onUnhandledException);
}

}  // namespace quillmark::harness
