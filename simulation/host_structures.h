// Building the host's structures the way a host fills them in: CommentData,
// and event command lines (ScriptLine) whose string and parameters live in the
// simulated host's memory. The harness, the tests, the benchmarks and the fuzz
// target build them here.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "host/structures.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {

// What a host puts in the bytes of a line the plug-in must not touch.
inline constexpr std::uint32_t kUntouchedMark = 0x5A5A5A5Au;

// A CommentData with the name copied into commandName and NUL-padded.
// REQUIRES: name.size() < CommentData::kCommandNameSize.
inline CommentData commentData(std::string_view name, std::int32_t parameterCount = 0,
                               double first = 0.0, double second = 0.0) {
  CommentData data{};
  std::memcpy(data.commandName, name.data(), name.size());
  data.parameterCount = parameterCount;
  data.firstNumber = first;
  data.secondNumber = second;
  return data;
}

// An event command line whose string and parameters live in the simulated
// host, its untouched bytes holding kUntouchedMark.
inline ScriptLine scriptLine(std::int32_t code, std::string_view text,
                             std::span<const std::int32_t> parameters) {
  SimulatedHost& host = SimulatedHost::instance();
  ScriptLine line{};
  line.untouched0 = kUntouchedMark;
  line.untouched8 = kUntouchedMark;
  line.code = code;
  line.stringParameter = host.makeString(text);
  line.parameterCount = static_cast<std::int32_t>(parameters.size());
  line.parameters = host.makeParameters(parameters);
  return line;
}

inline ScriptLine scriptLine(std::int32_t code, std::string_view text,
                             std::initializer_list<std::int32_t> parameters) {
  const std::vector<std::int32_t> values(parameters);
  return scriptLine(code, text, std::span<const std::int32_t>(values));
}

// A copy of a structure in the simulated host's memory, where a host keeps the
// structures it hands over; valid until the host is reset.
template <typename Record>
Record* inHostMemory(const Record& record) {
  return new (SimulatedHost::instance().allocate(sizeof(Record))) Record(record);
}

// The bytes with a NUL after them in the simulated host's memory, as a host
// hands over a comment's raw text; valid until the host is reset.
inline char* textInHostMemory(std::string_view bytes) {
  auto* text = static_cast<char*>(SimulatedHost::instance().allocate(bytes.size() + 1));
  std::memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = '\0';
  return text;
}

}  // namespace quillmark::simulation
