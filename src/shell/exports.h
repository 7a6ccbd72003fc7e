// The plug-in's exported interface, as the host sees it: one data item and
// four callbacks with C linkage in the default C calling convention.
#pragma once

#include <cstdint>

#include "host/structures.h"

#if defined(_WIN32)
// The export list (with undecorated names) comes from the module definition file.
#define QUILLMARK_EXPORT
#else
#define QUILLMARK_EXPORT __attribute__((visibility("default")))
#endif

static_assert(sizeof(bool) == 1, "the callbacks answer a one-byte boolean");

extern "C" {

// The plug-in interface version, 3; a modifiable 4-byte item.
QUILLMARK_EXPORT extern std::int32_t linkVersion;

QUILLMARK_EXPORT void onInitTitleScreen();
QUILLMARK_EXPORT void onExit();
QUILLMARK_EXPORT bool onComment(const char* rawText, const quillmark::CommentData* data);
QUILLMARK_EXPORT bool onEventCommand(quillmark::ScriptLine* line);
}
