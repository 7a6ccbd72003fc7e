// Host strings: bounded reads and replacement through the host routines.
#include "host/host_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "simulation/simulated_host.h"

namespace quillmark {
namespace {

using simulation::HostRoutine;
using simulation::SimulatedHost;

// Each test starts from a reset simulated host, so calls() holds only the routine calls that the
// test itself causes.
class HostStringTest : public testing::Test {
 protected:
  void SetUp() override { host.reset(); }
  SimulatedHost& host = SimulatedHost::instance();
};

TEST_F(HostStringTest, NullFieldReadsAsEmpty) {
  EXPECT_EQ(readHostString(0), "");
  EXPECT_TRUE(hostStringView(0).empty());
}

TEST_F(HostStringTest, ReadsExactlyTheLengthWord) {
  // Length 3 over "a\0b", followed by bytes that must not be read.
  const HostAddress field = host.makeString(std::string_view("a\0bXYZ", 6));
  const std::uint32_t three = 3;
  // Overwrites the 4-byte length word just before the text, from 6 to 3, so a read past three
  // bytes would pick up "XYZ".
  std::memcpy(hostPointer<char>(field) - 4, &three, 4);
  EXPECT_EQ(readHostString(field), std::string("a\0b", 3));
}

// All 128 bytes from 0x80 to 0xFF must survive both reading and assigning with no conversion.
TEST_F(HostStringTest, HighBytesPassUnchangedBothWays) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  const HostAddress field = host.makeString(all);
  EXPECT_EQ(readHostString(field), all);

  HostAddress target = 0;
  assignHostString(&target, all);
  // Assigning onto a null field takes exactly one host call, a set, and that call carries the
  // bytes unchanged.
  ASSERT_EQ(host.calls().size(), 1u);
  EXPECT_EQ(host.calls()[0].bytes, all);
  EXPECT_EQ(readHostString(target), all);
}

struct AssignCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: the field is null
  std::string text;
  // The host routines expected, in call order.
  std::vector<HostRoutine> routines;
};

class AssignHostStringTest : public HostStringTest,
                             public testing::WithParamInterface<AssignCase> {};

TEST_P(AssignHostStringTest, ReleasesBeforeSettingAndEachAtMostOnce) {
  const AssignCase& c = GetParam();
  HostAddress field = c.before ? host.makeString(*c.before, false) : 0;
  // Kept so that a release can be checked against the value the field held before assignment.
  const HostAddress original = field;

  assignHostString(&field, c.text);

  ASSERT_EQ(host.calls().size(), c.routines.size());
  for (std::size_t i = 0; i < c.routines.size(); ++i) {
    const auto& call = host.calls()[i];
    EXPECT_EQ(call.routine, c.routines[i]);
    EXPECT_EQ(call.field, &field);
    // A release must see the old value, and a set must see a null field, so any release has to
    // come first.
    if (call.routine == HostRoutine::release) {
      EXPECT_EQ(call.fieldBefore, original);
    } else {
      EXPECT_EQ(call.fieldBefore, 0u) << "set is only ever called on a null field";
      EXPECT_EQ(call.count, static_cast<std::int32_t>(c.text.size()));
      EXPECT_EQ(call.bytes, c.text);
    }
  }
  // Empty text leaves the field null instead of setting an empty string.
  if (c.text.empty()) {
    EXPECT_EQ(field, 0u);
  } else {
    EXPECT_EQ(readHostString(field), c.text);
  }
}

// For example, "FourBytesOverText" releases "old" and then sets "abcd" in two calls, while
// "EmptyOverNull" makes no call.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignHostStringTest,
    testing::Values(
        AssignCase{"EmptyOverText", "old", "", {HostRoutine::release}},
        AssignCase{"TextOverNull", std::nullopt, "new", {HostRoutine::set}},
        AssignCase{"FourBytesOverText", "old", "abcd", {HostRoutine::release, HostRoutine::set}},
        AssignCase{"EmptyOverNull", std::nullopt, "", {}},
        AssignCase{"NulBytesInside", std::nullopt, std::string("a\0b", 3), {HostRoutine::set}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillmark
