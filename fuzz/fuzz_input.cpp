// Decoding the fuzz target's input into callbacks and host records.
#include "fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "engine/comment_commands.h"
#include "engine/overwrite.h"
#include "plugin_allocations.h"

namespace quillmark::fuzz {
namespace {

// Edge values for Input::number: the int32 limits with values just past each, NaN of both signs,
// both infinities, both zeros, ±1e300, the smallest denormal and -0.5; byte() % 16 picks one of
// the 16 entries.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::array<double, 16> kSpecialNumbers{
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    kInfinity,
    -kInfinity,
    0.0,
    -0.0,
    2147483647.0,
    2147483647.9,
    2147483648.0,
    -2147483648.0,
    -2147483648.9,
    -2147483649.0,
    1e300,
    -1e300,
    std::numeric_limits<double>::denorm_min(),
    -0.5,
};

std::string commandName(Input& in) {
  const std::span<const CommentCommand> commands = commentCommands();
  // Choices below commands.size() name a command by its index; if the table held fewer than 8, the
  // choices from its size up to 7 fall through to the arbitrary name at the end.
  const std::uint8_t choice = in.byte() % 10;
  if (choice < commands.size()) return std::string(commands[choice].name);
  // A real command's name changed at one position, where at runs from 0 to the name's length.
  if (choice == 8) {
    std::string name(commands[in.byte() % commands.size()].name);
    const std::size_t at = in.byte() % (name.size() + 1);
    const std::uint8_t change = in.byte();
    switch (change % 4) {
      case 0:
        // At the end position the last byte is erased instead, so a deletion always happens: "abc"
        // with at 3 becomes "ab".
        name.erase(at == name.size() ? at - 1 : at, 1);
        break;
      case 1:
        // Any byte, NUL included, inserted anywhere, the end included.
        name.insert(at, 1, static_cast<char>(in.byte()));
        break;
      case 2:
        // Flipping bit 0x20 swaps the case of an ASCII letter ('a' 0x61 becomes 'A' 0x41); at the
        // end position this case and the next leave the name as it was.
        if (at < name.size()) name[at] = static_cast<char>(name[at] ^ 0x20);
        break;
      default:
        if (at < name.size()) name[at] = static_cast<char>(in.byte());
        break;
    }
    return name;
  }
  // Any bytes, NULs included, of length byte % kCommandNameSize; CommentLine keeps name_ only up
  // to the first NUL.
  return std::string(in.bytes(in.byte() % CommentData::kCommandNameSize));
}

std::int32_t code(Input& in) {
  switch (in.byte() % 4) {
    case 0:
      return passOverCodes[in.byte() % passOverCodes.size()];
    case 1:
      return in.byte();
    case 2:
      return in.value<std::int32_t>();
    default:
      return 101;
  }
}

// A pattern repeated to the length, with an LF every `every` bytes (none for 0).
std::string repeated(std::string_view pattern, std::size_t length, std::size_t every) {
  std::string text(pattern.substr(0, length));
  // Doubled: the text is the pattern a whole number of times until the last append.
  while (!text.empty() && text.size() < length) {
    // Each append at most doubles the text, so the length is reached in few appends: pattern "ab",
    // length 5 gives "ab", "abab", "ababa".
    text.append(text, 0, std::min(text.size(), length - text.size()));
  }
  // The LFs overwrite bytes every-1, 2*every-1 and so on: "ababa" with every 2 becomes "a\na\na".
  for (std::size_t at = every; every != 0 && at <= text.size(); at += every) text[at - 1] = '\n';
  return text;
}

HostAddress stringParameter(Input& in, simulation::SimulatedHost& host) {
  switch (in.byte() % 4) {
    case 0:
      // Address 0: the line has no string.
      return 0;
    case 1:
      return host.makeString(in.bytes(in.byte()), false);
    case 2:
      return host.makeString(in.bytes(in.value<std::uint16_t>() % 4096), false);
    default: {
      // Most are short: a long record costs a thousand short ones.
      const std::uint8_t shape = in.byte();
      const std::string_view pattern = in.bytes(shape % 16 + 1u);
      const std::size_t length =
          in.longRecordBytes((std::size_t{in.value<std::uint16_t>()} * 4) >> (shape / 16));
      // The last byte is the LF spacing; 0 puts no LF.
      return host.makeString(repeated(pattern, length, in.byte()), false);
    }
  }
}

// What one parameter of a line costs of the budget for long records: about its record line.
constexpr std::size_t kParameterCost = 16;

}  // namespace

std::size_t Input::longRecordBytes(std::size_t wanted) {
  // The budget never goes below zero: with 262144 left, asking 200000 grants it all and leaves
  // 62144; a later 100000 gets 62144, and every request after that gets 0.
  const std::size_t granted = std::min(wanted, longRecordBudget_);
  longRecordBudget_ -= granted;
  return granted;
}

double Input::number() {
  switch (byte() % 4) {
    case 0:
      return value<double>();
    case 1:
      return static_cast<double>(static_cast<std::int8_t>(byte()));
    case 2:
      return kSpecialNumbers[byte() % kSpecialNumbers.size()];
    default:
      // The fraction is byte/256, between 0 and 255/256: -3 with byte 128 gives -2.5.
      return static_cast<double>(value<std::int32_t>()) + byte() / 256.0;
  }
}

Operation nextOperation(Input& in) {
  // Of the 16 values, six each go to comments and event lines, one each to the other operations.
  const std::uint8_t op = in.byte() % 16;
  if (op == 0) return Operation::titleReset;
  if (op <= 6) return Operation::comment;
  if (op <= 12) return Operation::eventCommand;
  if (op == 13) return Operation::exit;
  if (op == 14) return Operation::changeWorld;
  return Operation::reload;
}

void changeWorld(Input& in, World& world) {
  switch (in.byte() % 8) {
    case 0:
      world.moveFolderAway();
      break;
    case 1:
      world.restoreFolder();
      break;
    case 2:
      world.putDirectoryAtRecordPath();
      break;
    case 3:
      world.removeDirectoryAtRecordPath();
      break;
    case 4:
      world.fillDisk(std::size_t{in.byte()} * 1024);
      break;
    case 5:
      world.freeDisk();
      break;
    case 6:
      world.failNextClose();
      break;
    default: {
      const std::uint32_t skip = in.byte() % 8u;
      const std::uint8_t count = in.byte();
      // A count byte of 255 refuses every later allocation, UINT32_MAX - skip keeping skip + count
      // within uint32; otherwise 0 to 3 are refused, and 0 drops the earlier request.
      failPluginAllocations(skip, count == 255 ? UINT32_MAX - skip : count % 4u);
      break;
    }
  }
}

CommentLine::CommentLine(Input& in) : data_(std::make_unique<CommentData>()) {
  const std::string name = commandName(in);
  name_ = name.substr(0, name.find('\0'));
  std::memset(data_.get(), 0xCC, sizeof(CommentData));
  std::memcpy(data_->commandName, name.data(), name.size());
  // Needs name.size() below kCommandNameSize so that the terminating NUL fits in the field.
  data_->commandName[name.size()] = '\0';
  switch (in.byte() % 4) {
    case 0:
      data_->parameterCount = 0;
      break;
    case 1:
      data_->parameterCount = 1;
      break;
    case 2:
      data_->parameterCount = 2;
      break;
    default:
      // Any int32, so negative and huge counts reach the plug-in too.
      data_->parameterCount = in.value<std::int32_t>();
      break;
  }
  data_->firstNumber = in.number();
  data_->secondNumber = in.number();
  // The name's bytes beyond those the lookup reads, and the gaps nothing reads.
  simulation::poison(data_->commandName + kCommandNameBytesRead,
                     CommentData::kCommandNameSize - kCommandNameBytesRead);
  simulation::poison(data_->unread204, sizeof data_->unread204);
  simulation::poison(data_->unread224, sizeof data_->unread224);

  // Up to 255 bytes copied with a NUL after them; a NUL inside the text ends it earlier for the
  // plug-in.
  const std::string_view text = in.bytes(in.byte());
  rawText_ = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(rawText_.get(), text.data(), text.size());
  rawText_[text.size()] = '\0';
}

EventLine::EventLine(Input& in, simulation::SimulatedHost& host)
    : line(std::make_unique<ScriptLine>()) {
  line->untouched0 = 0x11111111u;
  line->untouched8 = 0x88888888u;
  line->code = code(in);
  line->stringParameter = stringParameter(in, host);
  std::size_t entries = 0;
  switch (in.byte() % 4) {
    case 0:
      entries = in.byte() % 8;
      break;
    case 1:
      entries = in.byte();
      break;
    case 2:
      entries = in.value<std::uint16_t>();
      // Each entry costs kParameterCost bytes of the budget: 4096 shifted by 2 asks for 1024
      // entries, 16384 bytes; with 1000 bytes left only 62 entries are granted.
      entries = in.longRecordBytes((entries >> (in.byte() % 16)) * kParameterCost) / kParameterCost;
      break;
    default:
      // A negative count: the line has no numeric parameters.
      line->parameterCount = static_cast<std::int32_t>(in.value<std::uint32_t>() | 0x80000000u);
      break;
  }
  values.resize(entries);
  // The fill byte, and the constant for fill 2, are read even when there are no entries.
  const std::uint8_t fill = in.byte() % 3;
  const auto constant = fill == 2 ? in.value<std::int32_t>() : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    if (fill == 0) values[i] = in.value<std::int32_t>();
    // The size_t product is narrowed to int32 modulo 2^32: i = 1 gives 2654435761, read as
    // -1640531535.
    if (fill == 1) values[i] = static_cast<std::int32_t>(i * 2654435761u);
    if (fill == 2) values[i] = constant;
  }
  // A negative count is left as it was; any other count matches the entries made.
  if (line->parameterCount >= 0) line->parameterCount = static_cast<std::int32_t>(entries);
  line->parameters = host.makeParameters(values);
}

}  // namespace quillmark::fuzz
