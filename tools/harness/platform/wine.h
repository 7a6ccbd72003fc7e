// What only Wine needs of the Windows build (windows.cpp), kept apart from
// what Windows itself needs: each does nothing under Windows.
#pragma once

#include <windows.h>

#include <filesystem>

namespace quillmark::harness::wine {

// Under Wine no TLS callback sees ExitProcess: the module's own calls of it
// (an exit() in a plug-in) are sent to `to`, through its import table.
void sendExitProcessTo(const std::filesystem::path& module, void(WINAPI* to)(UINT));

// Wine hands SIGINT to the console's handlers as Ctrl-C, but SIGTERM and
// SIGHUP end the process at once, with nothing removed: makes them SIGINT.
void passLinuxEndsAsInterrupts();

}  // namespace quillmark::harness::wine
