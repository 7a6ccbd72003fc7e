// Interrupts on Linux: SIGINT, SIGTERM and SIGHUP (the terminal closed); and
// SIGPIPE, ignored.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "tools/harness/interrupt.h"

namespace quillmark::harness {
namespace {

void onInterrupt(int signal) {
  reportInterrupt();
  _exit(128 + signal);
}

sigset_t interrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  const sigset_t held = interrupts();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  // Whether each was held already, for a nested InterruptsHeld.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&before, signal)) saved_ |= 1ull << signal;
  }
}

InterruptsHeld::~InterruptsHeld() {
  sigset_t released;
  sigemptyset(&released);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if ((saved_ & (1ull << signal)) == 0) sigaddset(&released, signal);
  }
  // One that came meanwhile is handled now.
  pthread_sigmask(SIG_UNBLOCK, &released, nullptr);
}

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
