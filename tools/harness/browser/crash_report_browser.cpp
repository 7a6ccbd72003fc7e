// The crash report's platform part in the browser: a fault of the plug-in is
// a trap of WebAssembly, which no handler inside the program sees. The
// JavaScript that runs the program catches it and calls
// quillmarkReportCrash, which reports as a fault handler does. Its writes
// and its end are crash_report_unistd.cpp's, as on Linux.
#include <emscripten/emscripten.h>

#include "tools/harness/crash_report_platform.h"

namespace quillmark::harness {
namespace {

void (*faultHandler)() = nullptr;

}  // namespace

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
}

}  // namespace quillmark::harness

// REQUIRES: the program has just trapped. Writes the crash report and ends
// the program with the crash's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE void quillmarkReportCrash() {
  if (quillmark::harness::faultHandler != nullptr) quillmark::harness::faultHandler();
}
