// The checks around each callback of the fuzz target.
#include "callback_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/for_checks.h"
#include "engine/overwrite.h"
#include "host/host_address.h"
#include "host/host_string.h"
#include "plugin_allocations.h"

namespace quillmark::fuzz {
namespace {

using simulation::HostRoutine;
using simulation::HostRoutineCall;

// Aborting ends the run at the first broken invariant, after naming it on stderr.
void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The answer the host gets for each command; any other name answers true.
struct Answer {
  std::string_view name;
  bool answer;
};
// Only the two append commands answer true. commandAnswer returns nullptr for unlisted names, and
// afterComment expects true for those.
constexpr std::array<Answer, 8> kAnswers{{
    {"quillmark_append_string", true},
    {"quillmark_append_number", true},
    {"quillmark_add_param", false},
    {"quillmark_set_index", false},
    {"quillmark_clear_params", false},
    {"quillmark_start_record", false},
    {"quillmark_stop_record", false},
    {"quillmark_overwrite_next", false},
}};

// Linear search over the eight entries; nullptr means the name is no command.
const Answer* commandAnswer(std::string_view name) {
  for (const Answer& command : kAnswers) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Whether the file at path holds exactly these bytes. Read in pieces into one
// buffer: a copy of a long record file in memory of its own would cost more
// than the rest of the run.
bool fileHolds(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  // The size is compared first, so a file of the wrong length fails without being read. A failing
  // size query fails too.
  if (std::filesystem::file_size(path, error) != bytes.size() || error) return false;
  std::ifstream in(path, std::ios::binary);
  // The buffer is static, so repeated checks reuse one 64 KiB piece instead of allocating it;
  // calls must not overlap.
  static std::array<char, 64 * 1024> piece;
  // A short read leaves bytes non-empty, so a file shorter than expected returns false.
  while (in && !bytes.empty()) {
    in.read(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), bytes.size())));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.compare(0, got, piece.data(), got) != 0) return false;
    bytes.remove_prefix(got);
  }
  return bytes.empty();
}

// Room for a line's record, grown as a string grows, so that formatting it
// into the string takes no more allocations than one.
void makeRoomForRecord(std::string& records, const ScriptLine& line) {
  // A negative parameterCount counts as no parameters.
  const std::size_t parameters =
      line.parameterCount > 0 ? static_cast<std::size_t>(line.parameterCount) : 0;
  // The estimate allows twice the string's length, 32 bytes per parameter and 128 spare. For
  // example, a 10-byte string and 3 parameters on 1000 bytes of records need 1000+20+96+128 =
  // 1244.
  const std::size_t needed =
      records.size() + 2 * hostStringView(line.stringParameter).size() + parameters * 32 + 128;
  // Growing to at least double the capacity keeps reserves rare across many lines.
  if (needed > records.capacity()) records.reserve(std::max(needed, 2 * records.capacity()));
}

// How far the record file has come, written out or not.
std::int64_t recordPosition(const PluginState& state) {
  return recordFilePosition(state.recordFile);
}

}  // namespace

// Copies the pending parts of state, with pendingParams kept as (index, value) pairs so two
// snapshots can be compared for equality.
CallbackChecks::Pending::Pending(const PluginState& state)
    : pendingText(state.pendingText),
      textPending(state.textPending),
      overwriteArmed(state.overwriteArmed),
      recording(state.recording),
      nextIndex(state.nextIndex) {
  for (const ParamOverride& entry : state.pendingParams) {
    pendingParams.emplace_back(entry.index, entry.value);
  }
}

// Must run before each callback: the after-checks compare every counter and snapshot taken here.
void CallbackChecks::before(const PluginState& state) {
  pending_ = Pending(state);
  callsBefore_ = host_.calls().size();
  recordPositionBefore_ = recordPosition(state);
  refusedAllocationsBefore_ = refusedPluginAllocations();
  refusedWritesBefore_ = World::refusedWrites();
  writtenBefore_ = World::writtenBytes();
  failedClosesBefore_ = World::failedCloses();
  closeFailurePendingBefore_ = World::closeFailurePending();
}

// Counts only refusals since before, not those of earlier callbacks.
bool CallbackChecks::allocationRefused() const {
  return refusedPluginAllocations() != refusedAllocationsBefore_;
}

void CallbackChecks::afterComment(const PluginState& state, std::string_view name, bool answer) {
  const Answer* command = commandAnswer(name);
  check(answer == (command == nullptr || command->answer), "the answer is fixed per command");
  // Only a known command with its allocations granted may change state. Of those, only start and
  // stop change the recording flag tracked here.
  if (command == nullptr || allocationRefused()) {
    check(Pending(state) == pending_,
          "a name that is no command, or a step abandoned for want of memory, changes nothing");
  } else {
    if (name == "quillmark_start_record") recording_ = true;
    if (name == "quillmark_stop_record") recording_ = false;
  }
  check(host_.calls().size() == callsBefore_, "a comment never calls the host");
  check(recordPosition(state) == recordPositionBefore_, "a comment records nothing");
  checkRecording(state);
}

// The line is copied before the callback changes it. The contract and the string checks compare
// against this copy.
void CallbackChecks::beforeEventCommand(const PluginState& state, const EventLine& line) {
  lineBefore_ = *line.line;
  contract_.emplace(host_, lineBefore_, line.values.size());
  textBefore_ = readHostString(lineBefore_.stringParameter);
  // The plan the engine offers for the line; the call must do what it says.
  const OverwritePlan plan = planOverwrite(state, lineBefore_.code, lineBefore_.parameterCount);
  overwriteApplies_ = plan.kind == OverwriteKind::applies;
  check(overwriteApplies_ == (state.overwriteArmed && !isPassedOver(lineBefore_.code)),
        "an armed overwrite applies to every line whose code is not passed over");
  expectedValues_ = line.values;
  // Only overrides that lands accepts are expected. Indices are 1-based, so an override at index 2
  // replaces expectedValues_[1].
  for (const ParamOverride& entry : plan.overrides) {
    if (plan.lands(entry)) expectedValues_[static_cast<std::size_t>(entry.index - 1)] = entry.value;
  }
}

void CallbackChecks::afterEventCommand(const PluginState& state, const ScriptLine& line,
                                       bool answer) {
  check(answer, "onEventCommand answers true");
  // Each host rule the line breached is printed before aborting.
  for (const simulation::HostRule& rule : contract_->breaches(line)) {
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(rule.text.size()),
                 rule.text.data());
    std::abort();
  }
  // The line's parameter array after the call must equal the values expected from the plan.
  check(std::equal(expectedValues_.begin(), expectedValues_.end(),
                   hostPointer<const std::int32_t>(line.parameters)),
        "the entries hold the queued values in range, the others their own");
  checkStringField(line);
  // An applied overwrite must reset every pending part to its reset value while leaving recording
  // as it was.
  if (overwriteApplies_) {
    check(!state.overwriteArmed && !state.textPending && state.pendingText.empty() &&
              state.pendingParams.empty() && state.nextIndex == kNextIndexAtReset,
          "an applied overwrite clears what was pending");
    check(state.recording == pending_.recording, "an overwrite leaves recording alone");
  } else {
    check(Pending(state) == pending_, "a line that is not overwritten changes nothing");
  }
  checkRecord(state, line);
  checkRecording(state);
}

void CallbackChecks::checkRecord(const PluginState& state, const ScriptLine& line) {
  // A line is recorded only while recording is on and before onExit.
  const bool recorded = recording_ && !exited_;
  std::int64_t positionBefore = recordPositionBefore_;
  // A line that should record with no file open is where the world decides whether the open
  // succeeds.
  if (recorded && !fileOpen_) {
    // A refused allocation in a line can only be the file's buffer, which comes before the open.
    if (world_.opensRecordFile() && !allocationRefused()) {
      fileOpen_ = true;
      writeRefused_ = false;
      records_.clear();
      // Bytes written from here on belong to the new file, and its position starts at 0.
      writtenAtOpen_ = writtenBefore_;
      positionBefore = 0;
    } else {
      check(allocationRefused() || !state.recordFile.good(), "a failed open shows in good()");
      checkUntouched();
    }
  }
  check(state.recordFile.isOpen() == fileOpen_,
        "the record file is open from the first line that could open it to the close");
  // The position must grow by exactly the record formatted into records_. For example, a 40-byte
  // record at position 100 must leave it at 140.
  if (recorded && fileOpen_ && !writeRefused_) {
    const std::size_t size = records_.size();
    makeRoomForRecord(records_, line);
    formatRecord(line, records_);
    check(
        recordPosition(state) == positionBefore + static_cast<std::int64_t>(records_.size() - size),
        "the line's record is handed over whole");
    // After a refused write, later lines are expected to record nothing.
    writeRefused_ = World::refusedWrites() != refusedWritesBefore_;
  } else {
    check(recordPosition(state) == recordPositionBefore_,
          "nothing is recorded while not recording, with no file open or after a refused write");
  }
  if (!fileOpen_) return;
  check(state.recordFile.good() == !writeRefused_,
        "a refused write, and only that, fails the file");
  // Reading the file back after every write would cost more than the rest of
  // the run; after a refused one, and at the close, it shows all there is.
  if (writeRefused_ && World::refusedWrites() != refusedWritesBefore_) checkWrittenBytes();
}

// The bytes written since the open must be a prefix of the formatted records. Returns how many
// there are.
std::size_t CallbackChecks::checkWrittenBytes() const {
  const std::uint64_t written = World::writtenBytes() - writtenAtOpen_;
  check(written <= records_.size() &&
            fileHolds(world_.recordFile(), std::string_view(records_).substr(0, written)),
        "the record file holds the records in order, none torn but by a refused write");
  return written;
}

// A write refused during the close also counts. The close may fail only when the world had a close
// failure pending before the callback.
bool CallbackChecks::checkClose() {
  writeRefused_ = writeRefused_ || World::refusedWrites() != refusedWritesBefore_;
  const bool closeFailed = World::failedCloses() != failedClosesBefore_;
  check(closeFailed == closeFailurePendingBefore_, "the file is closed once, as the world has it");
  const std::size_t written = checkWrittenBytes();
  check(writeRefused_ || written == records_.size(), "a close writes out every record");
  // What reached the disk is kept as onDisk_, and checkUntouched compares against it until the
  // next open.
  records_.resize(written);
  onDisk_ = std::move(records_);
  // records_ is cleared explicitly, since a moved-from string's contents are unspecified.
  records_.clear();
  fileOpen_ = false;
  return closeFailed;
}

// The file exists exactly when an earlier close stored onDisk_, and then it holds those bytes.
void CallbackChecks::checkUntouched() const {
  const std::filesystem::path path = world_.recordFile();
  check(std::filesystem::exists(path) == onDisk_.has_value() &&
            (!onDisk_ || fileHolds(path, *onDisk_)),
        "no record file changes with no file open, nor when an open fails");
}

// What the overwrite does with the string: with text pending, the held string
// released and the text set, each only when needed; otherwise nothing.
void CallbackChecks::checkStringField(const ScriptLine& after) const {
  // Walks the host calls made since before, in order.
  const std::vector<HostRoutineCall>& calls = host_.calls();
  if (!overwriteApplies_ || !pending_.textPending) {
    check(calls.size() == callsBefore_, "the string is left alone");
    check(after.stringParameter == lineBefore_.stringParameter, "the string field is left alone");
    check(readHostString(after.stringParameter) == textBefore_, "the string is left alone");
    return;
  }
  const std::string& text = pending_.pendingText;
  std::size_t next = callsBefore_;
  // Release comes only when the field held a string, and set only when the text is non-empty. For
  // example, a held string with empty text gives one release and a null field.
  if (lineBefore_.stringParameter != 0) {
    check(next < calls.size() && calls[next].routine == HostRoutine::release,
          "a held string is released first");
    ++next;
  }
  if (!text.empty()) {
    check(next < calls.size() && calls[next].routine == HostRoutine::set &&
              calls[next].bytes == text &&
              calls[next].count == static_cast<std::int32_t>(text.size()),
          "the pending text is set");
    ++next;
  }
  check(next == calls.size(), "each routine at most once");
  check(readHostString(after.stringParameter) == text, "the field holds the pending text");
  check(text.empty() == (after.stringParameter == 0), "only the empty text leaves the field null");
}

// A title reset turns recording off.
void CallbackChecks::afterTitleReset(const PluginState& state) {
  recording_ = false;
  checkRecording(state);
}

// Marks the exit so later lines record nothing, then closes the file if one is open.
void CallbackChecks::afterExit(const PluginState& state) {
  exited_ = true;
  if (fileOpen_) {
    const bool closeFailed = checkClose();
    check(state.recordFile.good() == (!writeRefused_ && !closeFailed),
          "the close reports a refused write or a failed close");
  } else {
    check(!state.recordFile.good(), "onExit with no file open leaves the file failed");
    check(World::failedCloses() == failedClosesBefore_, "onExit with no file open closes nothing");
    checkUntouched();
  }
  check(!state.recordFile.isOpen(), "onExit closes the record file");
  checkRecording(state);
}

// onDisk_ survives the unload, so the next load's checks still see the file as last closed.
// recording_ and exited_ start over.
void CallbackChecks::afterUnload() {
  if (fileOpen_) {
    checkClose();
  } else {
    check(World::failedCloses() == failedClosesBefore_,
          "an unload with no file open closes nothing");
    checkUntouched();
  }
  recording_ = false;
  exited_ = false;
}

// Compares the plugin's flag with the one tracked from the record commands, title resets and
// unloads.
void CallbackChecks::checkRecording(const PluginState& state) const {
  check(state.recording == recording_, "recording follows the record commands");
}

}  // namespace quillmark::fuzz
