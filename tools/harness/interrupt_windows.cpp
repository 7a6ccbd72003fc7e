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
}

}  // namespace quillmark::harness
