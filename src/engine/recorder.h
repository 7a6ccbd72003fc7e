// The command recorder: while recording is on, every event command line is
// written to the record file as the overwrite left it.
#pragma once

#include <string>

#include "engine/plugin_state.h"
#include "host/records.h"

namespace quillmark {

// Opens the record file on first need (emptying it) and appends the line's
// record. A failed open is tried again at the next line; after a failed write
// the records that follow are dropped. Never flushes.
void recordLine(PluginState& state, const ScriptLine& line);

// Appends the record of a line to out: every line end, and every LF inside the
// string parameter, as CR LF on every build.
void formatRecord(const ScriptLine& line, std::string& out);

}  // namespace quillmark
