// The crash report's platform part on Linux: signal handlers on an alternate
// stack, so that a plug-in that overflows its stack is reported too. Its
// writes and its end are crash_report_unistd.cpp's.
#include <signal.h>

#include <csignal>

#include "tools/harness/crash_report_platform.h"

namespace quillmark::harness {
namespace {

void (*faultHandler)() = nullptr;

void onSignal(int) {
  faultHandler();
}

}  // namespace

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
  static char handlerStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

}  // namespace quillmark::harness
