// What must hold around every callback the fuzz target makes, whatever the
// script: the host's rules for the line (the shared HostRulesCheck), the answer fixed per
// command, nothing written outside the line's valid parameter entries, the
// string field changed only as the overwrite says, nothing changed by a name
// that is no command or a line that is not overwritten, and nothing recorded
// while not recording. The record file is followed as the world allows it
// (world.h): a line recorded with no file open opens it when the path can be
// opened, emptying what was there, and otherwise changes no file; what reaches
// the disk is always the records of the lines handled while recording, whole
// and in order, up to where the disk refused a write, and nothing after that;
// a close writes out the rest and reports a refused write or a failed close.
// A step abandoned for want of memory (plugin_allocations.h) leaves the state
// as it was. A broken rule stops the run with a finding.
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
#include "host/structures.h"
#include "simulation/host_rules.h"
#include "simulation/simulated_host.h"
#include "world.h"

namespace quillmark::fuzz {

class CallbackChecks {
 public:
  CallbackChecks(simulation::SimulatedHost& host, const World& world)
      : host_(host), world_(world) {}

  // Before every callback, and before the module's state is torn down.
  void before(const PluginState& state);
  // The line's own notes, after before().
  void beforeEventCommand(const PluginState& state, const EventLine& line);

  // Each after...() checks what the call did.
  void afterComment(const PluginState& state, std::string_view name, bool answer);
  void afterEventCommand(const PluginState& state, const ScriptLine& line, bool answer);
  void afterTitleReset(const PluginState& state);
  void afterExit(const PluginState& state);
  // Once the module's state is torn down, which writes out the record file;
  // the next load starts afresh.
  void afterUnload();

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
  bool allocationRefused() const;
  // The record file's part of a line: opened, and the record handed over, as the world allows.
  void checkRecord(const PluginState& state, const ScriptLine& line);
  // What the disk took of the open file: the records, in order, up to a
  // refused write. Answers how many bytes that is.
  std::size_t checkWrittenBytes() const;
  // The record file closed, at exit or unload; answers whether the close failed.
  bool checkClose();
  // With no file open: the record file as the last close left it.
  void checkUntouched() const;

  simulation::SimulatedHost& host_;
  const World& world_;
  bool recording_ = false;  // as the record commands and the title screen left it
  bool exited_ = false;

  // The record file as the plug-in should have it.
  bool fileOpen_ = false;
  bool writeRefused_ = false;  // since the open
  std::string records_;        // handed over since the open, up to a refused write
  std::uint64_t writtenAtOpen_ = 0;
  std::optional<std::string> onDisk_;  // with no file open; nothing before the first open

  // Before the call being checked.
  Pending pending_;
  std::size_t callsBefore_ = 0;
  std::int64_t recordPositionBefore_ = 0;
  std::uint64_t refusedAllocationsBefore_ = 0;
  std::uint64_t refusedWritesBefore_ = 0;
  std::uint64_t writtenBefore_ = 0;
  std::uint64_t failedClosesBefore_ = 0;
  bool closeFailurePendingBefore_ = false;
  ScriptLine lineBefore_{};
  std::optional<simulation::HostRulesCheck> contract_;
  std::string textBefore_;
  std::vector<std::int32_t> expectedValues_;
  bool overwriteApplies_ = false;
};

}  // namespace quillmark::fuzz
