// An interrupted run (Ctrl-C, Ctrl-Break, the console closed, logoff or
// shutdown; SIGINT, SIGTERM, SIGHUP, under Wine too) stops at once: the
// transcript ends with a line that says so, in the sink's format, what the
// run made is removed (sudden_end.h), and the harness ends with the
// platform's status for the interrupt: 128 and the signal's number on Linux
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), STATUS_CONTROL_C_EXIT on
// Windows.
#pragma once

#include <string>
#include <string_view>

namespace quillmark::harness {

// The transcript's last line of an interrupted run, until the sink prepares its own.
inline constexpr std::string_view kInterruptedLine = "interrupted: the run stopped here\n";
// And the error output's.
inline constexpr std::string_view kInterruptedError =
    "quillmark-host: interrupted; the steps after it did not run\n";

// Installs the handlers; call once, before anything is made.
void installInterruptReport();

// From now on an interrupt writes lastLines, prepared by the sink. wholeLines:
// the transcript is made of lines a reader parses each whole (JSON Lines), so
// an interrupt waits until the line being written has ended.
void prepareInterruptReport(std::string lastLines, bool wholeLines);

// While one lives, an interrupt waits: what is made and what a sudden end
// removes change together (a file made and its removal prepared), never one
// without the other. Nested ones wait for the outermost.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// What the handlers do, on either platform: the lines written, what the run
// made removed. Safe in a signal handler.
void reportInterrupt();

}  // namespace quillmark::harness
