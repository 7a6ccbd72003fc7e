// Plug-ins that a host must refuse or that break the host's rules, for the
// harness's tests: linkVersion is ODD_LINK_VERSION; with ODD_WITHOUT_EXIT the
// onExit export is missing; with ODD_BREAKS_RULES onEventCommand writes one
// word past the line's numeric parameters and changes the line's code; with
// ODD_CRASHES onEventCommand crashes (a write through a null pointer) on a
// line with code kCrashCode, as a plug-in built for another host would; with
// ODD_EXITS it ends the process there instead (exit(0)), as one that takes the
// game for a program of its own would, and on Windows at kExitProcessCode
// by ExitProcess(0).
#include <cstdint>
#include <cstdlib>

#include "host/host_address.h"
#include "host/structures.h"

#if defined(_WIN32)
#include <windows.h>
#define ODD_EXPORT __declspec(dllexport)
#else
#define ODD_EXPORT __attribute__((visibility("default")))
#endif

using quillmark::CommentData;
using quillmark::ScriptLine;

#if defined(ODD_CRASHES) || defined(ODD_EXITS)
constexpr std::int32_t kCrashCode = 13;
#endif
#if defined(ODD_CRASHES)
// Volatile, so that the compiler keeps the write it may not assume away.
std::int32_t* volatile nowhere = nullptr;
#endif
#if defined(ODD_EXITS) && defined(_WIN32)
constexpr std::int32_t kExitProcessCode = 14;
#endif

extern "C" {

ODD_EXPORT std::int32_t linkVersion = ODD_LINK_VERSION;

ODD_EXPORT void onInitTitleScreen() {}

ODD_EXPORT bool onComment(const char*, const CommentData*) {
  return true;
}

ODD_EXPORT bool onEventCommand([[maybe_unused]] ScriptLine* line) {
#if defined(ODD_BREAKS_RULES)
  quillmark::hostPointer<std::int32_t>(line->parameters)[line->parameterCount] = 0;
  line->code += 1;
#endif
#if defined(ODD_CRASHES)
  if (line->code == kCrashCode) *nowhere = 1;
#endif
#if defined(ODD_EXITS)
  if (line->code == kCrashCode) std::exit(0);
#if defined(_WIN32)
  if (line->code == kExitProcessCode) ExitProcess(0);
#endif
#endif
  return true;
}

#if !defined(ODD_WITHOUT_EXIT)
ODD_EXPORT void onExit() {}
#endif
}
