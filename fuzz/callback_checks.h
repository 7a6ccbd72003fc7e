// What must hold around every callback the fuzz target makes, whatever the
// script: the host's rules for the line (the shared HostContractCheck), the answer fixed per
// command, nothing written outside the line's valid parameter entries, the
// string field changed only as the overwrite says, nothing changed by a name
// that is no command or a line that is not overwritten, and nothing recorded
// while not recording; once the module state is gone, the record file holds
// exactly the records of the lines handled while recording. A broken rule
// stops the run with a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/plugin_state.h"
#include "fuzz_input.h"
#include "host/records.h"
#include "simulation/host_contract.h"
#include "simulation/simulated_host.h"

namespace quillmark::fuzz {

class CallbackChecks {
 public:
  explicit CallbackChecks(simulation::SimulatedHost& host) : host_(host) {}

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

  simulation::SimulatedHost& host_;
  bool recording_ = false;  // as the record commands and the title screen left it
  bool exited_ = false;
  std::string expectedRecord_;

  // Before the call being checked.
  Pending pending_;
  std::size_t callsBefore_ = 0;
  std::int64_t recordPositionBefore_ = 0;
  ScriptLine lineBefore_{};
  std::optional<simulation::HostContractCheck> contract_;
  std::string textBefore_;
  std::vector<std::int32_t> expectedValues_;
  bool overwriteApplies_ = false;
};

}  // namespace quillmark::fuzz
