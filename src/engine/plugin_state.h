// PluginState: everything the plug-in remembers between callbacks, and its two
// resets. The engine works on a PluginState& so that every behaviour can be
// exercised on a fresh state; the module holds the one instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/record_file.h"

namespace quillmark {

inline constexpr std::int32_t kNextIndexAtReset = 5;

// One queued numeric override: the 1-based parameter number and its value.
struct ParamOverride {
  std::int32_t index;
  std::int32_t value;
};

struct PluginState {
  // The members are built in this order and torn down in reverse, so at unload
  // the record file is written out and closed first, then the text, then the queue.

  // First in, first out: appended at the back, applied from the front.
  std::vector<ParamOverride> pendingParams;
  std::string pendingText;
  RecordFile recordFile;

  bool textPending = false;
  bool overwriteArmed = false;
  bool recording = false;
  std::int32_t nextIndex = kNextIndexAtReset;
};

// On the title screen: empties the text, stops recording, disarms, resets the
// index. Queued overrides and the record file stay as they are.
void titleReset(PluginState& state);

// After an overwrite and on request: empties the text, disarms, resets the
// index and frees the queue. Recording and the record file stay as they are.
void clearPending(PluginState& state);

}  // namespace quillmark
