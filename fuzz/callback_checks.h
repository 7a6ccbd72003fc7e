// What must hold around every callback the fuzz target makes, whatever the
// script: the host's rules for the line (checkHostRules), the answer fixed per
// command, nothing written outside the line's valid parameter entries, the
// string field changed only as the overwrite says, nothing changed by a name
// that is no command or a line that is not overwritten, and nothing recorded
// while not recording; once the module state is gone, the record file holds
// exactly the records of the lines handled while recording. A broken rule
// stops the run with a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/plugin_state.h"
#include "fuzz_input.h"
#include "host/records.h"
#include "support/fake_host.h"

namespace quillmark::fuzz {

// The host's rules for one call of onEventCommand, given the line before and
// after it and the host routine calls it made: the words the plug-in may not
// touch, the code, the parameter count and array are as they were, nothing
// outside the parameter entries is written, and the string field changes only
// through the host routines, on the line's own field: release on a held string,
// set on an empty field with at least one byte.
void checkHostRules(const ScriptLine& before, const ScriptLine& after,
                    std::span<const testing::HostRoutineCall> calls, const testing::FakeHost& host);

class CallbackChecks {
 public:
  explicit CallbackChecks(testing::FakeHost& host) : host_(host) {}

  // Each before...() notes what held before the call, the after...() that
  // follows checks what the call did.
  void beforeComment(const PluginState& state);
  void afterComment(const PluginState& state, std::string_view name, bool answer);
  void beforeEventCommand(const PluginState& state, const EventLine& line);
  void afterEventCommand(const PluginState& state, const ScriptLine& line, bool answer);
  void afterTitleReset(const PluginState& state);
  void afterExit(const PluginState& state);
  // Once the module's state is torn down, which writes out the record file.
  void afterUnload() const;

  // What must not change when a comment is not a command or a line is not overwritten.
  struct Pending {
    std::string pendingText;
    bool textPending = false;
    bool overwriteArmed = false;
    bool recording = false;
    std::int32_t nextIndex = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> pendingParams;

    Pending() = default;
    explicit Pending(const PluginState& state);
    bool operator==(const Pending&) const = default;
  };

 private:
  void checkRecording(const PluginState& state) const;
  void checkStringField(const ScriptLine& after) const;

  testing::FakeHost& host_;
  bool recording_ = false;  // as the record commands and the title screen left it
  bool exited_ = false;
  std::string expectedRecord_;

  // Before the call being checked.
  Pending pending_;
  std::size_t callsBefore_ = 0;
  std::int64_t recordPositionBefore_ = 0;
  ScriptLine lineBefore_{};
  std::string textBefore_;
  std::vector<std::int32_t> expectedValues_;
  bool overwriteApplies_ = false;
};

}  // namespace quillmark::fuzz
