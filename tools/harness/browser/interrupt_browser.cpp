// Interrupts in the browser build: none reach a run. A page has no Ctrl-C
// and no signals, and a run, once called, ends by itself or by a trap.
#include "tools/harness/interrupt.h"

namespace quillmark::harness {

void installInterruptHandler() {}

InterruptsHeld::InterruptsHeld() = default;

InterruptsHeld::~InterruptsHeld() = default;

}  // namespace quillmark::harness
