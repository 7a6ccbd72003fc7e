// Interrupts on Linux: SIGINT, SIGTERM and SIGHUP (the terminal closed); and
// SIGPIPE, ignored.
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
  // A closed pipe fails the transcript's write instead, which ends the run
  // cleanly (sudden_end.h).
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace quillmark::harness
