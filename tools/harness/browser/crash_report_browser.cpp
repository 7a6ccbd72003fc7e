// The crash report's platform part in the browser: a fault of the plug-in is
// a trap of WebAssembly, which no handler inside the program sees. The
// JavaScript that runs the program catches it and calls
// quillmarkReportCrash, which reports as a fault handler does.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include "tools/harness/crash_report_platform.h"

namespace quillmark::harness {
namespace {

void (*faultHandler)() = nullptr;

}  // namespace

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

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
}

}  // namespace quillmark::harness

// REQUIRES: the program has just trapped. Writes the crash report and ends
// the program with the crash's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE void quillmarkReportCrash() {
  if (quillmark::harness::faultHandler != nullptr) quillmark::harness::faultHandler();
}
