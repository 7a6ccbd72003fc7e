// The next-command overwrite, through the real calls into the host routines.
#include "engine/overwrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_string.h"
#include "simulation/host_structures.h"

namespace quillmark {
namespace {

using simulation::HostRoutine;
using simulation::parameterValues;
using simulation::scriptLine;
using simulation::SimulatedHost;
using Values = std::vector<std::int32_t>;

class OverwriteTest : public testing::Test {
 protected:
  void SetUp() override { host.reset(); }

  // Arms the overwrite with text (when given) and (index, value) entries.
  void arm(std::optional<std::string> text, std::initializer_list<ParamOverride> entries) {
    if (text) {
      state.pendingText = *text;
      state.textPending = true;
    }
    // Entries are appended behind anything already queued, keeping their order, since a later
    // entry for the same index overrides an earlier one.
    for (const ParamOverride& entry : entries) state.pendingParams.push_back(entry);
    // Armed last and always, even with no text and no entries: arm(std::nullopt, {}) still arms.
    state.overwriteArmed = true;
  }

  // A reference to the process-wide simulated host, not owned by the fixture; SetUp clears it so
  // calls() holds only this test's calls.
  SimulatedHost& host = SimulatedHost::instance();
  PluginState state;
};

// With the flag cleared after arming, applyOverwrite must leave the line as it was and call no
// host routine. The text, the flag, the one queued entry and nextIndex 7 must all stay for a later
// armed line.
TEST_F(OverwriteTest, NotArmedLeavesLineAndPendingValues) {
  arm("new", {{1, 9}});
  state.overwriteArmed = false;
  state.nextIndex = 7;
  ScriptLine line = scriptLine(101, "old", {1, 2});
  applyOverwrite(state, line);
  EXPECT_EQ(readHostString(line.stringParameter), "old");
  EXPECT_EQ(parameterValues(line.parameters, 2), (Values{1, 2}));
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(state.pendingText, "new");
  EXPECT_TRUE(state.textPending);
  EXPECT_EQ(state.pendingParams.size(), 1u);
  EXPECT_EQ(state.nextIndex, 7);
}

// Parameterised on a command code that the overwrite passes over.
class PassOverTest : public OverwriteTest, public testing::WithParamInterface<std::int32_t> {};

// A passed-over line keeps its text and values and the overwrite stays armed. The next line (code
// 11) then takes "new", and entry {1, 9} turns {1, 2} into {9, 2}, so index 1 is the first
// parameter.
TEST_P(PassOverTest, PassedOverLineStaysAndTheNextLineReceivesTheValues) {
  arm("new", {{1, 9}});
  ScriptLine passed = scriptLine(GetParam(), "old", {1, 2});
  applyOverwrite(state, passed);
  EXPECT_EQ(readHostString(passed.stringParameter), "old");
  EXPECT_EQ(parameterValues(passed.parameters, 2), (Values{1, 2}));
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(state.overwriteArmed);

  ScriptLine next = scriptLine(11, "old", {1, 2});
  applyOverwrite(state, next);
  EXPECT_EQ(readHostString(next.stringParameter), "new");
  EXPECT_EQ(parameterValues(next.parameters, 2), (Values{9, 2}));
  EXPECT_FALSE(state.overwriteArmed);
}

// The codes written out here, not taken from the engine's table, so that a
// wrong or missing code there shows.
INSTANTIATE_TEST_SUITE_P(Codes, PassOverTest,
                         testing::Values(0, 10, 20141, 20713, 20722, 20732, 22011, 22210, 23311));

// Each neighbour, one above and one below, of every pass-over code is eligible, as are -1, 101 and
// the int32 extremes. The entry {1, code} writes the code into parameter 1, which shows the line
// was changed.
TEST_F(OverwriteTest, CodesNextToThePassOverCodesAreEligible) {
  for (std::int32_t code :
       {-1,    1,     9,     11,    20140, 20142, 20712, 20714, 20721,     20723,    20731,
        20733, 22010, 22012, 22209, 22211, 23310, 23312, 101,   INT32_MIN, INT32_MAX}) {
    // Re-armed on each pass because each apply disarms and empties the queue, so only this code's
    // entry is pending.
    arm(std::nullopt, {{1, code}});
    ScriptLine line = scriptLine(code, "", {0});
    applyOverwrite(state, line);
    EXPECT_EQ(parameterValues(line.parameters, 1), (Values{code})) << code;
    EXPECT_FALSE(state.overwriteArmed) << code;
  }
}

// Armed with no text and no entries, the apply still counts. It makes no host call and keeps the
// string, yet it disarms and moves nextIndex from 12 back to 5, the value a fresh PluginState has.
TEST_F(OverwriteTest, NothingPendingStillDisarmsAndResetsTheIndex) {
  arm(std::nullopt, {});
  state.nextIndex = 12;
  ScriptLine line = scriptLine(101, "old", {1});
  applyOverwrite(state, line);
  EXPECT_EQ(readHostString(line.stringParameter), "old");
  EXPECT_TRUE(host.calls().empty());
  EXPECT_FALSE(state.overwriteArmed);
  EXPECT_EQ(state.nextIndex, 5);
}

// The string goes first, then the entries in queue order: {2,7}, then {1,-3}, then {2,9}. Index 2
// ends at 9, index 3 is untouched, and {0,5,-1} becomes {-3,9,-1}.
TEST_F(OverwriteTest, StringIsWrittenFirstThenEntriesInOrderLastWins) {
  arm("Hi", {{2, 7}, {1, -3}, {2, 9}});
  ScriptLine line = scriptLine(101, "old", {0, 5, -1});
  // Marker values in fields the overwrite must not write, checked after the apply.
  line.untouched0 = 0xDEADBEEF;
  line.untouched8 = 0xFEEDFACE;
  applyOverwrite(state, line);

  // Exactly two host calls, release before set, both on the address of this line's stringParameter
  // field.
  ASSERT_EQ(host.calls().size(), 2u);
  EXPECT_EQ(host.calls()[0].routine, HostRoutine::release);
  EXPECT_EQ(host.calls()[0].field, &line.stringParameter);
  EXPECT_EQ(host.calls()[1].routine, HostRoutine::set);
  EXPECT_EQ(host.calls()[1].field, &line.stringParameter);
  EXPECT_EQ(host.calls()[1].bytes, "Hi");
  // The count is the two bytes of "Hi", with no terminator counted.
  EXPECT_EQ(host.calls()[1].count, 2);
  EXPECT_EQ(parameterValues(line.parameters, 3), (Values{-3, 9, -1}));
  // The code and count stay as they were. The state's queue, text and text flag are all emptied.
  EXPECT_EQ(line.code, 101);
  EXPECT_EQ(line.parameterCount, 3);
  EXPECT_EQ(line.untouched0, 0xDEADBEEFu);
  EXPECT_EQ(line.untouched8, 0xFEEDFACEu);
  EXPECT_TRUE(state.pendingParams.empty());
  EXPECT_TRUE(state.pendingText.empty());
  EXPECT_FALSE(state.textPending);
}

// Empty text with textPending set releases the old string and makes no set call, which leaves the
// handle at 0; the parameters are untouched because nothing is queued.
TEST_F(OverwriteTest, EmptyPendingTextEmptiesTheString) {
  arm("", {});
  ScriptLine line = scriptLine(101, "old", {4});
  applyOverwrite(state, line);
  EXPECT_EQ(line.stringParameter, 0u);
  ASSERT_EQ(host.calls().size(), 1u);
  EXPECT_EQ(host.calls()[0].routine, HostRoutine::release);
  EXPECT_EQ(parameterValues(line.parameters, 1), (Values{4}));
}

// Writing the string is gated on textPending alone, not on pendingText being non-empty.
TEST_F(OverwriteTest, WithoutTextPendingTheStringIsNotTouched) {
  arm(std::nullopt, {{1, 8}});
  state.pendingText = "ignored";  // text without textPending is never written
  ScriptLine line = scriptLine(101, "old", {4});
  applyOverwrite(state, line);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(readHostString(line.stringParameter), "old");
  EXPECT_EQ(parameterValues(line.parameters, 1), (Values{8}));
}

// The first apply disarms, so the second eligible line keeps "b" and its value even though both
// lines have the same code.
TEST_F(OverwriteTest, OnlyTheFirstEligibleLineIsChanged) {
  arm("new", {{1, 9}});
  ScriptLine first = scriptLine(101, "a", {1});
  ScriptLine second = scriptLine(101, "b", {1});
  applyOverwrite(state, first);
  applyOverwrite(state, second);
  EXPECT_EQ(readHostString(second.stringParameter), "b");
  EXPECT_EQ(parameterValues(second.parameters, 1), (Values{1}));
}

// One case: the line's parameterCount and the index of the entry that must not land.
struct OutOfRangeCase {
  std::int32_t parameterCount;
  std::int32_t index;
};

class OutOfRangeTest : public OverwriteTest, public testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(OutOfRangeTest, NothingOutsideTheLinesParametersIsWritten) {
  const auto [count, index] = GetParam();
  // In-range entries around the out-of-range one still land.
  const std::int32_t last = count > 0 ? count : 1;
  // The bad entry sits between two good ones, so the test shows it is skipped rather than ending
  // the loop over entries.
  arm(std::nullopt, {{1, 111}, {index, 999}, {last, 222}});
  // The parameter array holds count values of 7, or none when the count is zero or negative.
  const Values initial(static_cast<std::size_t>(count > 0 ? count : 0), 7);
  ScriptLine line{};
  line.code = 101;
  line.parameterCount = count;
  line.parameters = host.makeParameters(initial);
  applyOverwrite(state, line);

  // The simulated host's guard check over the array it made must still pass after the apply.
  EXPECT_TRUE(host.guardsIntact(line.parameters, initial.size()));
  if (count > 0) {
    const Values values = parameterValues(line.parameters, count);
    // 111 comes from entry {1,111} and 222 from {last,222}. Case {2,3}, for example, has last 2,
    // and index 3 is one past the count.
    EXPECT_EQ(values.front(), 111);
    EXPECT_EQ(values.back(), 222);
    for (std::int32_t v : values) EXPECT_NE(v, 999);
  }
  // Out-of-range entries are still used up: the queue is empty and the overwrite is disarmed.
  EXPECT_TRUE(state.pendingParams.empty());
  EXPECT_FALSE(state.overwriteArmed);
}

// Indexes just below 1 (0, -1), just past the count (4 on three, 3 on two), the int32 extremes,
// and counts (0, -1, INT32_MIN) on which no index fits.
INSTANTIATE_TEST_SUITE_P(Indexes, OutOfRangeTest,
                         testing::Values(OutOfRangeCase{3, 0}, OutOfRangeCase{3, -1},
                                         OutOfRangeCase{3, 4}, OutOfRangeCase{3, INT32_MIN},
                                         OutOfRangeCase{3, INT32_MAX}, OutOfRangeCase{0, 1},
                                         OutOfRangeCase{-1, 1}, OutOfRangeCase{INT32_MIN, 1},
                                         OutOfRangeCase{2, 3}));

// One row of the planning table: the state to set up, the line's code and count, and the plan
// expected for them.
struct PlanCase {
  const char* name;
  bool armed;
  bool textPending;
  std::vector<ParamOverride> queued;
  std::int32_t code;
  std::int32_t parameterCount;
  OverwriteKind kind;
  bool writesText;
  std::vector<bool> lands;  // one for each planned override, in order
};

class PlanTest : public OverwriteTest, public testing::WithParamInterface<PlanCase> {};

// planOverwrite must only describe: its kind, whether text is written, the count and the queued
// overrides with whether each lands. The state changes only through settleOverwrite.
TEST_P(PlanTest, SaysWhatTheOverwriteDoes) {
  const PlanCase& c = GetParam();
  state.pendingText = "text";
  state.textPending = c.textPending;
  state.overwriteArmed = c.armed;
  state.pendingParams = c.queued;
  // A marker value; only a settled plan may replace it with kNextIndexAtReset.
  state.nextIndex = 9;

  const OverwritePlan plan = planOverwrite(state, c.code, c.parameterCount);
  EXPECT_EQ(plan.kind, c.kind);
  EXPECT_EQ(plan.writesText, c.writesText);
  EXPECT_EQ(plan.parameterCount, c.parameterCount);
  // A plan that doesn't apply lists no overrides. One that applies lists every queued entry in
  // order, including those that will not land.
  ASSERT_EQ(plan.overrides.size(), c.lands.size());
  for (std::size_t i = 0; i < c.lands.size(); ++i) {
    EXPECT_EQ(plan.overrides[i].index, c.queued[i].index) << i;
    EXPECT_EQ(plan.overrides[i].value, c.queued[i].value) << i;
    // lands is judged against the plan's own parameterCount. On three parameters {2,7} lands,
    // while {0,1} and {4,9} do not.
    EXPECT_EQ(plan.lands(plan.overrides[i]), c.lands[i]) << i;
  }
  EXPECT_EQ(state.pendingParams.size(), c.queued.size()) << "planning changes nothing";
  EXPECT_EQ(state.overwriteArmed, c.armed) << "planning changes nothing";

  // Only a plan that applies is settled; one that does not leaves the state as it was.
  const bool applied = c.kind == OverwriteKind::applies;
  if (applied) settleOverwrite(plan, state);
  EXPECT_EQ(state.overwriteArmed, c.armed && !applied);
  // After settling, the queue is empty. Without settling, it is empty only if nothing was queued.
  EXPECT_EQ(state.pendingParams.empty(), applied || c.queued.empty());
  EXPECT_EQ(state.textPending, c.textPending && !applied);
  EXPECT_EQ(state.nextIndex, applied ? kNextIndexAtReset : 9);
}

// Mixes in-range and out-of-range indexes and repeats index 2, so the later {2,8} is planned after
// {2,7}.
const std::vector<ParamOverride> kQueued{{2, 7}, {0, 1}, {3, -3}, {4, 9}, {-1, 5}, {2, 8}};
// Which of kQueued land on a line of three parameters, and on one of none.
const std::vector<bool> kLandOnThree{true, false, true, false, false, true};
// On a count of zero or below, every entry misses, even index 1.
const std::vector<bool> kLandOnNone(kQueued.size(), false);
// On a line of the largest count the largest index lands; the smallest does not.
const std::vector<ParamOverride> kAtTheLimits{{INT32_MAX, 1}, {INT32_MIN, 2}};
// INT32_MAX equals the count and so lands; INT32_MIN is below 1.
const std::vector<bool> kLandAtTheLimits{true, false};

// "passed over and not armed" reports notArmed, so the armed flag is judged before the code.
// "nothing queued" still applies and writes text, and code INT32_MIN is eligible.
const PlanCase kPlanCases[] = {
    // name, armed, textPending, queued, code, parameterCount, kind, writesText, lands
    {"not armed", false, true, kQueued, 101, 3, OverwriteKind::notArmed, false, {}},
    {"passed over", true, true, kQueued, 20141, 3, OverwriteKind::passedOver, false, {}},
    {"passed over and not armed", false, true, kQueued, 0, 3, OverwriteKind::notArmed, false, {}},
    {"applies", true, true, kQueued, 101, 3, OverwriteKind::applies, true, kLandOnThree},
    {"applies without text", true, false, kQueued, 101, 3, OverwriteKind::applies, false,
     kLandOnThree},
    {"nothing queued", true, true, {}, 101, 3, OverwriteKind::applies, true, {}},
    {"no parameters", true, false, kQueued, 101, 0, OverwriteKind::applies, false, kLandOnNone},
    {"a negative count", true, false, kQueued, 101, -2, OverwriteKind::applies, false, kLandOnNone},
    {"the largest count and index", true, false, kAtTheLimits, INT32_MIN, INT32_MAX,
     OverwriteKind::applies, false, kLandAtTheLimits},
};

// gtest names may not contain spaces, so each space becomes an underscore; "passed over" runs as
// passed_over.
INSTANTIATE_TEST_SUITE_P(Cases, PlanTest, testing::ValuesIn(kPlanCases),
                         [](const testing::TestParamInfo<PlanCase>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quillmark
