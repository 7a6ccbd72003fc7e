// The number patterns and the round of callbacks that carries them.
#include "support/number_patterns.h"

#include <array>
#include <climits>
#include <cstring>
#include <string_view>

#include "host/host_string.h"
#include "simulation/host_structures.h"

namespace quillmark::tests {

using simulation::commentData;
using simulation::LoadedPlugin;
using simulation::parameterValues;
using simulation::scriptLine;
namespace {

// The truncated values truncate toward zero: 2.9 gives 2, -2.9 gives -2 and -0.5 gives 0. NaNs,
// infinities and anything outside the int32 range give INT32_MIN, while values just below 2^31
// give INT32_MAX.
constexpr std::array<NumberPattern, 30> kPatterns{{
    {"quiet NaN", 0x7FF8000000000000u, INT32_MIN},
    {"negative quiet NaN", 0xFFF8000000000000u, INT32_MIN},
    {"quiet NaN with payload", 0x7FFC00000000ABCDu, INT32_MIN},
    {"signalling NaN", 0x7FF0000000000001u, INT32_MIN},
    {"negative signalling NaN", 0xFFF4000000000000u, INT32_MIN},
    {"infinity", 0x7FF0000000000000u, INT32_MIN},
    {"negative infinity", 0xFFF0000000000000u, INT32_MIN},
    {"smallest denormal", 0x0000000000000001u, 0},
    {"largest negative denormal", 0x800FFFFFFFFFFFFFu, 0},
    {"zero", 0x0000000000000000u, 0},
    {"negative zero", 0x8000000000000000u, 0},
    {"largest double", 0x7FEFFFFFFFFFFFFFu, INT32_MIN},
    {"most negative double", 0xFFEFFFFFFFFFFFFFu, INT32_MIN},
    {"2^63", 0x43E0000000000000u, INT32_MIN},
    {"2^32", 0x41F0000000000000u, INT32_MIN},
    {"2^31", 0x41E0000000000000u, INT32_MIN},
    {"next above 2^31", 0x41E0000000000001u, INT32_MIN},
    {"next below 2^31", 0x41DFFFFFFFFFFFFFu, INT32_MAX},
    {"2^31 - 1", 0x41DFFFFFFFC00000u, INT32_MAX},
    {"-2^31", 0xC1E0000000000000u, INT32_MIN},
    {"next below -2^31", 0xC1E0000000000001u, INT32_MIN},
    {"next above -2^31", 0xC1DFFFFFFFFFFFFFu, -2147483647},
    {"-2^31 + 1", 0xC1DFFFFFFFC00000u, -2147483647},
    {"2^24 + 1", 0x4170000010000000u, 16777217},
    {"next below 1", 0x3FEFFFFFFFFFFFFFu, 0},
    {"one", 0x3FF0000000000000u, 1},
    {"2.9", 0x4007333333333333u, 2},
    {"-2.9", 0xC007333333333333u, -2},
    {"-0.5", 0xBFE0000000000000u, 0},
    {"1.5", 0x3FF8000000000000u, 1},
}};

// A comment record whose numbers hold the pattern's bytes, copied as bytes so
// that no floating-point load quiets or signals on the way.
CommentData patternComment(std::string_view name, std::int32_t count, std::uint64_t first,
                           std::uint64_t second) {
  // commentData zeroes both numbers first, and then the pattern's bytes replace them.
  CommentData data = commentData(name, count);
  std::memcpy(&data.firstNumber, &first, sizeof first);
  std::memcpy(&data.secondNumber, &second, sizeof second);
  return data;
}

// kOne has the same bytes as the table's "one" entry.
constexpr std::uint64_t kOne = 0x3FF0000000000000u;
constexpr std::uint64_t kNine = 0x4022000000000000u;

}  // namespace

// The span views the constexpr array in static storage, so it stays valid for the program's
// lifetime.
std::span<const NumberPattern> numberPatterns() {
  return kPatterns;
}

PatternOutcome runPatternRound(const LoadedPlugin& plugin, const NumberPattern& pattern,
                               const std::function<void(const char*)>& afterEachCall) {
  const std::uint64_t bits = pattern.bits;
  const auto comment = [&](std::string_view name, std::int32_t count, std::uint64_t first,
                           std::uint64_t second) {
    // Each comment goes to the plug-in with an empty first argument, and afterEachCall then gets
    // the name "onComment".
    plugin.comment("", patternComment(name, count, first, second));
    afterEachCall("onComment");
  };
  // An index from the pattern is out of range for most patterns; the value
  // queued for it is then dropped, and parameter 1 comes from the add after it.
  comment("quillmark_clear_params", 0, 0, 0);
  comment("quillmark_set_index", 1, bits, 0);
  // The pattern goes through both number slots: here as the first, and in the next call as the
  // second.
  comment("quillmark_add_param", 2, bits, kNine);
  comment("quillmark_add_param", 2, kOne, bits);
  comment("quillmark_set_index", 1, kOne, 0);
  comment("quillmark_add_param", 1, bits, 0);
  // This is the only call whose output shows up as the outcome's text.
  comment("quillmark_append_number", 1, bits, 0);
  comment("quillmark_overwrite_next", 0, 0, 0);
  // The line has code 101, empty text and one parameter, so index [0] below is in range.
  ScriptLine line = scriptLine(101, "", {0});
  plugin.event(line);
  afterEachCall("onEventCommand");
  // The outcome is read back from the line after the event has overwritten it.
  return {readHostString(line.stringParameter),
          parameterValues(line.parameters, line.parameterCount)[0]};
}

}  // namespace quillmark::tests
