// The eight comment commands and how a command name selects one.
#include "engine/comment_commands.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/decimal.h"

namespace quillmark {
namespace {

void appendString(PluginState& state, const char* rawText, const CommentData&) {
  // A raw text shorter than the offset appends nothing; the command still counts.
  if (const char* text = appendStringText(rawText)) state.pendingText.append(text);
  state.textPending = true;
}

void appendNumber(PluginState& state, const char*, const CommentData& data) {
  appendDecimal(state.pendingText, truncateToInt32(data.firstNumber));
  state.textPending = true;
}

std::int32_t wrappingIncrement(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

// One number is the value for nextIndex; any other count gives the index and
// the value.
constexpr int addParamNumbersRead(std::int32_t parameterCount) {
  return parameterCount == 1 ? 1 : 2;
}

void addParam(PluginState& state, const char*, const CommentData& data) {
  if (addParamNumbersRead(data.parameterCount) == 1) {
    state.pendingParams.push_back({state.nextIndex, truncateToInt32(data.firstNumber)});
    state.nextIndex = wrappingIncrement(state.nextIndex);
  } else {
    state.pendingParams.push_back(
        {truncateToInt32(data.firstNumber), truncateToInt32(data.secondNumber)});
  }
}

void setIndex(PluginState& state, const char*, const CommentData& data) {
  state.nextIndex = truncateToInt32(data.firstNumber);
}

void clearParams(PluginState& state, const char*, const CommentData&) {
  clearPending(state);
}

void startRecord(PluginState& state, const char*, const CommentData&) {
  state.recording = true;
}

void stopRecord(PluginState& state, const char*, const CommentData&) {
  state.recording = false;
}

void overwriteNext(PluginState& state, const char*, const CommentData&) {
  state.overwriteArmed = true;
}

// What the commands whose form does not depend on the count read.
constexpr int readsNone(std::int32_t) {
  return 0;
}

constexpr int readsFirst(std::int32_t) {
  return 1;
}

// The two append commands answer true like an unknown name; the other six false.
// quillmark_append_string reads the raw text, none of the numbers.
constexpr std::array<CommentCommand, 8> kCommands{{
    {kAppendStringName, true, appendString, readsNone},
    {"quillmark_append_number", true, appendNumber, readsFirst},
    {"quillmark_add_param", false, addParam, addParamNumbersRead},
    {"quillmark_set_index", false, setIndex, readsFirst},
    {"quillmark_clear_params", false, clearParams, readsNone},
    {"quillmark_start_record", false, startRecord, readsNone},
    {kStopRecordName, false, stopRecord, readsNone},
    {kOverwriteNextName, false, overwriteNext, readsNone},
}};

// Every command name fits well inside the name field with its NUL after it,
// so comparing the name's bytes and the NUL never reads past the field.
constexpr bool namesFitField() {
  for (const CommentCommand& command : kCommands) {
    if (command.name.substr(0, kCommandPrefix.size()) != kCommandPrefix) return false;
    if (command.name.size() >= CommentData::kCommandNameSize) return false;
  }
  return true;
}
static_assert(namesFitField());

constexpr std::size_t kShortestName =
    std::min_element(kCommands.begin(), kCommands.end(), [](const auto& a, const auto& b) {
      return a.name.size() < b.name.size();
    }) -> name.size();
constexpr std::size_t kLongestName =
    std::max_element(kCommands.begin(), kCommands.end(), [](const auto& a, const auto& b) {
      return a.name.size() < b.name.size();
    }) -> name.size();

// The lookup reads up to the byte after the longest name.
static_assert(kLongestName + 1 == kCommandNameBytesRead);

// The commands by the length of their names, from kShortestName to
// kLongestName, so that a name is compared with at most two commands.
using SameLength = std::array<const CommentCommand*, 2>;
constexpr std::array<SameLength, kLongestName - kShortestName + 1> kByLength = [] {
  std::array<SameLength, kLongestName - kShortestName + 1> table{};
  for (const CommentCommand& command : kCommands) {
    SameLength& slot = table[command.name.size() - kShortestName];
    // More than two names of one length stop the build here.
    *std::find(slot.begin(), slot.end(), nullptr) = &command;
  }
  return table;
}();

// Kept out of line, so that the tests before it need no saved registers.
[[gnu::noinline]] const CommentCommand* compareBytes(const char* name, std::size_t length,
                                                     const SameLength& candidates) {
  for (const CommentCommand* command : candidates) {
    if (command != nullptr && std::memcmp(name, command->name.data(), length) == 0) return command;
  }
  return nullptr;
}

}  // namespace

std::span<const CommentCommand> commentCommands() {
  return kCommands;
}

const CommentCommand* findCommentCommand(const CommentData& data) {
  const char* name = data.commandName;
  if (std::memcmp(name, kCommandPrefix.data(), kCommandPrefix.size()) != 0) return nullptr;
  // The name's length, when it is one a command has. An unknown name is mostly
  // turned away here, before any comparison of its bytes.
  if (name[kShortestName - 1] == '\0') return nullptr;
  std::size_t length = kShortestName;
  while (name[length] != '\0') {
    if (++length > kLongestName) return nullptr;
  }
  const SameLength& candidates = kByLength[length - kShortestName];
  if (candidates[0] == nullptr) return nullptr;
  return compareBytes(name, length, candidates);
}

const char* appendStringText(const char* rawText) {
  if (strnlen(rawText, kAppendStringArgumentOffset) < kAppendStringArgumentOffset) return nullptr;
  return rawText + kAppendStringArgumentOffset;
}

std::int32_t truncateToInt32(const double& value) {
  // The host's process may trap floating-point exceptions, and loading a
  // signalling NaN or comparing a NaN already raises one. So the double's
  // fields are read with integer operations only; no x87 or SSE instruction
  // touches the value, and precision and rounding control cannot matter.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  if (exponent < 0) return 0;  // below 1 in magnitude: zeros and denormals too
  // From 2^31 on only -2^31 itself would fit, and it gives the same value;
  // NaNs and infinities have the largest exponent.
  if (exponent > 30) return INT32_MIN;
  const std::uint64_t significand = (bits & 0xFFFFFFFFFFFFFu) | (std::uint64_t{1} << 52);
  const auto magnitude = static_cast<std::int32_t>(significand >> (52 - exponent));
  return negative ? -magnitude : magnitude;
}

}  // namespace quillmark
