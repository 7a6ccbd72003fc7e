// Building host records for tests, the way a host fills them in.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "support/fake_host.h"

namespace quillmark::testing {

// A comment record with the name copied into commandName and NUL-padded.
// REQUIRES: name.size() < 200.
inline CommentData commentData(std::string_view name, std::int32_t parameterCount = 0,
                               double first = 0.0, double second = 0.0) {
  CommentData data{};
  std::memcpy(data.commandName, name.data(), name.size());
  data.parameterCount = parameterCount;
  data.firstNumber = first;
  data.secondNumber = second;
  return data;
}

// An event command line whose string and parameters live in the fake host.
inline ScriptLine scriptLine(std::int32_t code, std::string_view text,
                             std::initializer_list<std::int32_t> parameters) {
  FakeHost& host = FakeHost::instance();
  const std::vector<std::int32_t> values(parameters);
  ScriptLine line{};
  line.code = code;
  line.stringParameter = host.makeString(text);
  line.parameterCount = static_cast<std::int32_t>(values.size());
  line.parameters = host.makeParameters(values);
  return line;
}

}  // namespace quillmark::testing
