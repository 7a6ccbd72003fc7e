// The crash report's writes, its end and the process's end through the POSIX
// calls, which the browser build's C library has too: the part Linux and the
// browser share.
#include <unistd.h>

#include <cstdlib>

#include "tools/harness/crash_report_platform.h"

namespace quillmark::harness {

bool writeRaw(ReportStream stream, std::string_view bytes) {
  const int fd = stream == ReportStream::transcript ? 1 : 2;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void endAtOnce(int status) {
  _exit(status);
}

namespace {
void (*processEndHandler)() = nullptr;
}  // namespace

void installProcessEndHandler(void (*onEnd)()) {
  processEndHandler = onEnd;
  // Registered before the plug-in is loaded: its own exit handlers run first.
  std::atexit([] { processEndHandler(); });
}

// A module's exit() runs the exit handlers: nothing more to watch.
void watchModuleEnds(const std::filesystem::path&) {}

}  // namespace quillmark::harness
