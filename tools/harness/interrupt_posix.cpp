// Interrupts on Linux: SIGINT, SIGTERM and SIGHUP (the terminal closed).
#include <signal.h>
#include <unistd.h>

#include "tools/harness/interrupt.h"

namespace quillmark::harness {
namespace {

void onInterrupt(int signal) {
  reportInterrupt();
  _exit(128 + signal);
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  // One interrupt is reported; a second one waits for the end.
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace quillmark::harness
