// The command recorder: while recording is on, every event command line is
// written to the record file as the overwrite left it.
#pragma once

#include <string_view>

#include "engine/plugin_state.h"
#include "host/structures.h"

namespace quillmark {

// The fixed texts of the record format, for writing records and for reading
// them back.
namespace record_text {
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kTypeLabel = "EventCommand type: ";
inline constexpr std::string_view kStringLabel = "String parameter: \"";
// The string line's closing quote and line end, then the heading line.
inline constexpr std::string_view kStringEndAndHeading = "\"\r\nNumber parameters:\r\n";
inline constexpr std::string_view kParameterSeparator = ": ";
}  // namespace record_text

// What recordLine does with the next line.
enum class RecordStep {
  off,            // not recording: nothing
  closedForGood,  // recording, but the file was closed at exit: nothing
  opens,          // opens the file (emptying it) and, if that works, appends
  appends,        // appends the line's record to the open file
  dropped,        // a write has failed since the open: the record is dropped
};

// What recordLine would do with the next line, whatever its content. Changes
// nothing.
RecordStep nextRecordStep(const PluginState& state);

// Opens the record file on first need (emptying it) and appends the line's
// record, as nextRecordStep says. A failed open is tried again at the next
// line; after a failed write the records that follow are dropped. Never
// flushes.
void recordLine(PluginState& state, const ScriptLine& line);

}  // namespace quillmark
