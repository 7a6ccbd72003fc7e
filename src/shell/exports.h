// The plug-in's exported interface, as the host sees it: one data item and
// four callbacks with C linkage in the default C calling convention. Beside it,
// not exported, the state the callbacks work on.
#pragma once

#include <cstdint>

#include "host/records.h"

#if defined(_WIN32)
// The export list (with undecorated names) comes from the module definition file.
#define QUILLMARK_EXPORT
#else
#define QUILLMARK_EXPORT __attribute__((visibility("default")))
#endif

namespace quillmark {

struct PluginState;

// The module's one PluginState. Named outside the shell only by the fuzz
// target, which runs the exports themselves and checks the state after each,
// and by the browser build's loader, which links the plug-in in and tears the
// state down at unload as a host's loader does (simulation/loaded_module_browser.cpp).
PluginState& moduleState();

}  // namespace quillmark

static_assert(sizeof(bool) == 1, "the callbacks answer a one-byte boolean");

extern "C" {

// The plug-in interface version, 3; a modifiable 4-byte item.
QUILLMARK_EXPORT extern std::int32_t linkVersion;

QUILLMARK_EXPORT void onInitTitleScreen();
QUILLMARK_EXPORT void onExit();
QUILLMARK_EXPORT bool onComment(const char* rawText, const quillmark::CommentData* data);
QUILLMARK_EXPORT bool onEventCommand(quillmark::ScriptLine* line);
}
