// The platform layer on Linux: iconv's code pages, signals for a crash and
// an interrupt, the run folder's lock on the folder itself.
#include "tools/harness/platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/iconv_converter.h"

namespace quillmark::harness {

// ---- Code pages on Linux: iconv's (iconv_converter.h).

CodePage::CodePage(unsigned number) : number_(number) {
  const IconvConverters converters = openIconvConverters(number);
  decoder_ = converters.decoder;
  encoder_ = converters.encoder;
}

CodePage::~CodePage() {
  closeIconvConverters({decoder_, encoder_});
}

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  return convertWithIconv(decoder_, bytes);
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  return convertWithIconv(encoder_, utf8);
}

// ---- The crash report's platform part on Linux: signal handlers on an alternate stack, so that a
// plug-in that overflows its stack is reported too. Its writes and its end are
// crash_report_unistd.cpp's.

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

// ---- Interrupts on Linux: SIGINT, SIGTERM and SIGHUP (the terminal closed).

namespace {

void (*interruptReport)() = nullptr;

void onInterrupt(int signal) {
  interruptReport();
  _exit(128 + signal);
}

}  // namespace

void installInterruptHandler(void (*report)()) {
  interruptReport = report;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  // One interrupt is reported; a second one waits for the end.
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

namespace {

sigset_t interruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

}  // namespace

void holdInterrupts() {
  const sigset_t signals = interruptSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void releaseInterrupts() {
  const sigset_t signals = interruptSignals();
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// ---- The run folder's lock on Linux: flock on the folder itself, so no file is made in it; the
// kernel drops it with the descriptor.

struct RunLock::Held {
  int descriptor;
};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error(plainReasonOfErrno(errno));
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK) return nullptr;
    throw std::runtime_error(plainReasonOfErrno(error));
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(Held{descriptor})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  close(held_->descriptor);
}

}  // namespace quillmark::harness
