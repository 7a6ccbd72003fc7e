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
#include <string>
#include <string_view>

#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/iconv_converter.h"

namespace quillmark::harness {

// ---- Code pages on Linux: iconv's (iconv_converter.h).

CodePage::CodePage(unsigned number, std::string_view) : number_(number) {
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

// ---- Interrupts on Linux: SIGINT, SIGTERM and SIGHUP (the terminal closed); and SIGPIPE, ignored.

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
  // A closed pipe fails the transcript's write instead, which ends the run
  // cleanly (sudden_end.h).
  signal(SIGPIPE, SIG_IGN);
  // A write past the limit on a file's size (ulimit -f) fails instead, with
  // EFBIG: the writer says so and keeps the file as it was, and a transcript
  // cut there ends the run as a full disk does.
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

sigset_t interruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

// How many holds are open: a file made while a line is written holds them too.
int interruptHolds = 0;

}  // namespace

void holdInterrupts() {
  if (interruptHolds++ > 0) return;
  const sigset_t signals = interruptSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

bool holdingInterrupts() {
  return interruptHolds > 0;
}

bool interruptWaiting() {
  if (interruptHolds == 0) return false;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

void stopWaitingOnOutput() {
  for (int stream : {1, 2}) {
    const int flags = fcntl(stream, F_GETFL);
    if (flags != -1) fcntl(stream, F_SETFL, flags | O_NONBLOCK);
  }
}

void releaseInterrupts() {
  if (--interruptHolds > 0) return;
  // One that came meanwhile is handled now.
  const sigset_t signals = interruptSignals();
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// ---- The run folder's lock on Linux: flock on the folder itself, which Linux runs honour; and a
// record lock on the lock file the Windows harness takes, which Wine keeps as a Linux record lock
// too, so that a run of either build keeps the other out. The kernel drops both with the
// descriptors; the lock file is removed when the run ends, also suddenly (removedAtEnd).

struct RunLock::Held {
  int folder;
  int file;
  std::filesystem::path lockFile;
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
  const std::filesystem::path lockFile = std::filesystem::absolute(folder / kRunLockFileName);
  const auto fail = [&](int error, int file) -> std::unique_ptr<RunLock> {
    if (file >= 0) close(file);
    close(descriptor);
    // A run of the Windows harness holds it (and the file is its own).
    if (error == EACCES || error == EAGAIN) return nullptr;
    throw std::runtime_error(plainReasonOfErrno(error));
  };
  int file = open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  const bool made = file >= 0;
  if (!made && errno == EEXIST) file = open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) {
    const int error = errno;
    close(descriptor);
    throw std::runtime_error(plainReasonOfErrno(error));
  }
  struct flock firstByte {};
  firstByte.l_type = F_WRLCK;
  firstByte.l_whence = SEEK_SET;
  firstByte.l_len = 1;
  if (fcntl(file, F_SETLK, &firstByte) != 0) return fail(errno, file);
  if (made) {
    if (write(file, kRunLockText.data(), kRunLockText.size()) !=
        static_cast<ssize_t>(kRunLockText.size())) {
      const int error = errno;
      unlink(lockFile.c_str());
      return fail(error == 0 ? ENOSPC : error, file);
    }
  } else {
    // One a run left (killed) is taken over; a file of the author's of that
    // name is neither used nor removed.
    std::string text(kRunLockText.size() + 1, '\0');
    const ssize_t size = pread(file, text.data(), text.size(), 0);
    if (size != static_cast<ssize_t>(kRunLockText.size()) ||
        std::string_view(text.data(), kRunLockText.size()) != kRunLockText) {
      close(file);
      close(descriptor);
      throw RunLockRefused();
    }
  }
  return std::unique_ptr<RunLock>(
      new RunLock(std::make_unique<Held>(Held{descriptor, file, lockFile})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  // Removed while it is still locked: no other run can hold it yet.
  unlink(held_->lockFile.c_str());
  close(held_->file);
  close(held_->folder);
}

std::optional<std::filesystem::path> RunLock::removedAtEnd() const {
  return held_->lockFile;
}

}  // namespace quillmark::harness
