// The host's structures handed to the callbacks, with the host's 32-bit byte layout
// (little-endian, 32-bit pointers) on every build. The plug-in reads and writes
// them in place; the layouts are checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_address.h"

namespace quillmark {

// The host's parse of a comment line, the second argument of onComment. Read only.
// The host guarantees the record up to the end of the second parameter's number.
struct CommentData {
  static constexpr std::size_t kCommandNameSize = 200;

  char commandName[kCommandNameSize];  // NUL-terminated at offset 199 or before
  std::int32_t parameterCount;
  std::byte unread204[12];
  double firstNumber;  // parameters[0].number
  std::byte unread224[208];
  double secondNumber;  // parameters[1].number; entries lie 216 bytes apart
};

// One event command line, the argument of onEventCommand. Read and changed in
// place; bytes 0-3 and 8-11 are never touched.
struct ScriptLine {
  std::uint32_t untouched0;
  std::int32_t code;
  std::uint32_t untouched8;
  HostAddress stringParameter;  // a host string; changed only through the host routines
  std::int32_t parameterCount;
  HostAddress parameters;  // parameterCount 32-bit signed integers
};

static_assert(offsetof(CommentData, commandName) == 0);
static_assert(offsetof(CommentData, parameterCount) == 200);
static_assert(offsetof(CommentData, firstNumber) == 216);
static_assert(offsetof(CommentData, secondNumber) == 432);
static_assert(sizeof(CommentData) == 440);
static_assert(sizeof(double) == 8);

static_assert(offsetof(ScriptLine, code) == 4);
static_assert(offsetof(ScriptLine, stringParameter) == 12);
static_assert(offsetof(ScriptLine, parameterCount) == 16);
static_assert(offsetof(ScriptLine, parameters) == 20);
static_assert(sizeof(ScriptLine) == 24);

}  // namespace quillmark
