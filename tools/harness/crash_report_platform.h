// What the crash report needs of the platform: writing bytes from inside a
// fault handler, ending the process at once, and catching the faults.
// One implementation per platform.
#pragma once

#include <filesystem>
#include <string_view>

namespace quillmark::harness {

enum class ReportStream { transcript, errors };

// Writes the bytes unbuffered; safe inside a fault or signal handler. Answers
// whether all of them were written.
bool writeRaw(ReportStream stream, std::string_view bytes);

// Ends the process with this status without running any module's unload code.
[[noreturn]] void endAtOnce(int status);

// From now on a fault (or an abort) calls onFault, on a stack of its own where
// the platform allows.
void installFaultHandler(void (*onFault)());

// From now on the process ending the usual way (exit, or ExitProcess on
// Windows) calls onEnd first, in the thread that ends it.
void installProcessEndHandler(void (*onEnd)());

// The loaded module at path ending the process without the usual exit
// (ExitProcess on Windows) calls onEnd too, where the platform lets the
// harness see it; elsewhere nothing.
void watchModuleEnds(const std::filesystem::path& path);

}  // namespace quillmark::harness
