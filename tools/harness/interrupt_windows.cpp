// Interrupts on Windows: the console's control events. The handler runs on a
// thread of its own while the run goes on, so the main thread is suspended
// first: nothing is written or made after the report.
#include <windows.h>

#include "tools/harness/interrupt.h"

namespace quillmark::harness {
namespace {

// What a process ended by a console interrupt exits with (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedStatus = 0xC000013A;

HANDLE mainThread = nullptr;

// Held by the main thread while interrupts wait (InterruptsHeld); the handler
// takes it, and keeps it, before it suspends the main thread.
struct HeldSection {
  HeldSection() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
} held;

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    // A console program gets these too; left to the system, it would be
    // ended with nothing removed.
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&held.section);
  if (mainThread != nullptr && SuspendThread(mainThread) != static_cast<DWORD>(-1)) {
    // Suspension is asynchronous: asking for the context waits for it.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainThread, &context);
    // A write it waits in (the transcript into a full pipe) would hold the
    // report's writes behind it.
    CancelSynchronousIo(mainThread);
  }
  reportInterrupt();
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

// Under Wine: Wine hands SIGINT to the console's handlers as Ctrl-C, but
// SIGTERM and SIGHUP end the process at once, with nothing removed. A Linux
// handler of the harness's own, through Linux's i386 system calls (which a
// Wine process may make), sends the process SIGINT in their place.
bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

long linuxCall(long number, long first = 0, long second = 0, long third = 0, long fourth = 0) {
  long result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth)
               : "memory");
  return result;
}

constexpr long kLinuxGetpid = 20;
constexpr long kLinuxKill = 37;
constexpr long kLinuxRtSigaction = 174;
constexpr long kLinuxSigint = 2;
constexpr unsigned long kLinuxRestart = 0x10000000;  // SA_RESTART

// Runs as a Linux signal handler: system calls only, nothing of Windows.
__attribute__((force_align_arg_pointer)) void onLinuxEnd(int) {
  linuxCall(kLinuxKill, linuxCall(kLinuxGetpid), kLinuxSigint);
}

struct LinuxSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned int mask[2];
};

void passLinuxEndsAsInterrupts() {
  if (!underWine()) return;
  static const LinuxSigaction action{onLinuxEnd, kLinuxRestart, nullptr, {0, 0}};
  for (const long signal : {1L /* SIGHUP */, 15L /* SIGTERM */}) {
    linuxCall(kLinuxRtSigaction, signal, reinterpret_cast<long>(&action), 0, sizeof action.mask);
  }
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  EnterCriticalSection(&held.section);
}

InterruptsHeld::~InterruptsHeld() {
  LeaveCriticalSection(&held.section);
}

void installInterruptHandler() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_TERMINATE, FALSE, 0);
  // A process started in a new process group ignores Ctrl-C until it asks for it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  passLinuxEndsAsInterrupts();
}

}  // namespace quillmark::harness
