// The record format, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/recorder.h"
#include "simulation/host_structures.h"

namespace quillmark {
namespace {

using simulation::SimulatedHost;

// Collects formatRecord's output for one line in an empty string, so the result is that record
// alone.
std::string formatted(const ScriptLine& line) {
  std::string out;
  formatRecord(line, out);
  return out;
}

// One row: the test name, the line's code, its text, its number parameters and the exact bytes
// expected.
struct FormatCase {
  const char* name;
  std::int32_t code;
  std::string text;
  std::vector<std::int32_t> parameters;
  std::string expected;
};

class RecordFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(RecordFormatTest, WritesTheRecordByteForByte) {
  const FormatCase& c = GetParam();
  // The shared simulated host is cleared before scriptLine builds the line for this row.
  SimulatedHost::instance().reset();
  EXPECT_EQ(formatted(simulation::scriptLine(c.code, c.text, c.parameters)), c.expected);
}

// Every line ends in \r\n and a blank line closes the record. Parameters are numbered from 1. The
// text is quoted but not escaped: an inner quote stays as it is, NUL and 0xFF pass through, and
// each \n becomes \r\n, so an existing \r\n comes out as \r\r\n.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordFormatTest,
    testing::Values(
        FormatCase{"ThreeParameters",
                   101,
                   "Hi",
                   {0, 5, -1},
                   "EventCommand type: 101\r\nString parameter: \"Hi\"\r\n"
                   "Number parameters:\r\n1: 0\r\n2: 5\r\n3: -1\r\n\r\n"},
        FormatCase{"NoParameters",
                   0,
                   "",
                   {},
                   "EventCommand type: 0\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n"},
        FormatCase{"Extremes",
                   INT32_MIN,
                   "x",
                   {INT32_MIN, INT32_MAX},
                   "EventCommand type: -2147483648\r\nString parameter: \"x\"\r\n"
                   "Number parameters:\r\n1: -2147483648\r\n2: 2147483647\r\n\r\n"},
        FormatCase{"Quote",
                   1,
                   "a\"b",
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a\"b\"\r\n"
                   "Number parameters:\r\n\r\n"},
        FormatCase{"LineFeeds",
                   1,
                   "a\nb\r\nc\n",
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a\r\nb\r\r\nc\r\n\"\r\n"
                   "Number parameters:\r\n\r\n"},
        FormatCase{"NulAndHighBytes",
                   1,
                   std::string("a\0\xFF", 3),
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a" + std::string(1, '\0') +
                       "\xFF\"\r\nNumber parameters:\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// A negative count writes no parameter lines, the same as zero. The zero-initialised line gives an
// empty quoted string.
TEST(RecordFormatTest, NegativeParameterCountGivesNoParameterLines) {
  ScriptLine line{};
  line.code = 5;
  line.parameterCount = -3;
  EXPECT_EQ(formatted(line),
            "EventCommand type: 5\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n");
}

}  // namespace
}  // namespace quillmark
