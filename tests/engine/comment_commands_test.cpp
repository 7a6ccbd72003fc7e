// The comment commands: which names select a command, what onComment answers
// for them, and what each does to the state.
#include "engine/comment_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/callbacks.h"
#include "simulation/host_structures.h"
#include "simulation/simulated_host.h"

namespace quillmark {
namespace {

using simulation::commentData;

// Every step runs, and a failure reaches the test.
constexpr auto uncontained = [](auto&& step) { step(); };

// Runs one comment line as onComment does; the answer is what the host is told.
bool runComment(PluginState& state, std::string_view name, const char* rawText = "",
                std::int32_t count = 0, double first = 0.0, double second = 0.0) {
  // The record is built from the name, count and two numbers, and the raw text goes in as given,
  // so with the default empty raw text an append_string finds no argument. The uncontained runner
  // lets a failure reach the test instead of abandoning the step.
  return handleComment(state, rawText, commentData(name, count, first, second), uncontained);
}

// The queue as (index, value) pairs in queue order, so a test can compare it with a brace list in
// one expectation.
std::vector<std::pair<std::int32_t, std::int32_t>> queued(const PluginState& state) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (const ParamOverride& entry : state.pendingParams) out.emplace_back(entry.index, entry.value);
  return out;
}

// A comment record on the heap whose name bytes past those the lookup may read
// are poisoned: on the sanitizer build a longer read is reported.
class GuardedName {
 public:
  // The copy lives in its own heap block, so the poisoned tail, from kCommandNameBytesRead to the
  // end of the name field, belongs to this record alone.
  explicit GuardedName(const CommentData& data) : data_(std::make_unique<CommentData>(data)) {
    simulation::poison(tail(), kTailSize);
  }
  // The destructor body runs before data_ is destroyed, so the tail is unpoisoned before the block
  // is freed.
  ~GuardedName() { simulation::unpoison(tail(), kTailSize); }
  GuardedName(const GuardedName&) = delete;
  GuardedName& operator=(const GuardedName&) = delete;

  const CommentData& operator*() const { return *data_; }

 private:
  // The field's 200 bytes less those the lookup may read.
  static constexpr std::size_t kTailSize = CommentData::kCommandNameSize - kCommandNameBytesRead;
  const char* tail() const { return data_->commandName + kCommandNameBytesRead; }

  std::unique_ptr<CommentData> data_;
};

// One name and what it must select; result is onComment's answer, which is true for a name that
// selects no command.
struct NameCase {
  std::string name;
  const char* command;  // null: no command
  bool result;
};

class CommandNameTest : public testing::TestWithParam<NameCase> {};

// The same guarded record goes through both findCommentCommand and handleComment, so the full
// handling must also stay within the bytes the lookup may read.
TEST_P(CommandNameTest, SelectsOnlyTheWholeExactName) {
  const NameCase& c = GetParam();
  const GuardedName data(commentData(c.name));
  const CommentCommand* command = findCommentCommand(*data);
  if (c.command == nullptr) {
    EXPECT_EQ(command, nullptr);
  } else {
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->name, c.command);
    EXPECT_EQ(command->result, c.result);
  }
  PluginState state;
  EXPECT_EQ(handleComment(state, "", *data, uncontained), c.result);
}

// The cases cover changed case, spaces around a name, a byte added, dropped or changed, the bare
// prefix, and a 199-byte name (22 + 177) whose NUL falls on the field's last byte. The cases are
// numbered because these names hold spaces and NUL, which test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Names, CommandNameTest,
    testing::Values(NameCase{"quillmark_append_string", "quillmark_append_string", true},
                    NameCase{"quillmark_append_number", "quillmark_append_number", true},
                    NameCase{"quillmark_add_param", "quillmark_add_param", false},
                    NameCase{"quillmark_set_index", "quillmark_set_index", false},
                    NameCase{"quillmark_clear_params", "quillmark_clear_params", false},
                    NameCase{"quillmark_start_record", "quillmark_start_record", false},
                    NameCase{"quillmark_stop_record", "quillmark_stop_record", false},
                    NameCase{"quillmark_overwrite_next", "quillmark_overwrite_next", false},
                    NameCase{"Quillmark_add_param", nullptr, true},
                    NameCase{"QUILLMARK_STOP_RECORD", nullptr, true},
                    NameCase{"quillmark_Overwrite_next", nullptr, true},
                    NameCase{" quillmark_add_param", nullptr, true},
                    NameCase{"quillmark_add_param ", nullptr, true},
                    NameCase{"quillmark_add_params", nullptr, true},
                    NameCase{"quillmark_add_para", nullptr, true},
                    NameCase{"quillmark_", nullptr, true}, NameCase{"quillmark", nullptr, true},
                    NameCase{"", nullptr, true}, NameCase{"Hello there", nullptr, true},
                    NameCase{"quillmark_start_record" + std::string(177, 'x'), nullptr, true},
                    // As long as two commands, or one, and not either of them.
                    NameCase{"quillmark_append_strinX", nullptr, true},
                    NameCase{"quillmark_set_indey", nullptr, true},
                    NameCase{"quillmark_stop_recorX", nullptr, true},
                    // Bytes after the NUL are not part of the name.
                    NameCase{std::string("quillmark_set\0index", 19), nullptr, true},
                    NameCase{std::string("quillmark_stop_record\0\x01garbage", 30),
                             "quillmark_stop_record", false}),
    [](const auto& p) { return "Case" + std::to_string(p.index); });

TEST(CommandNameTest, NameWithoutNulInItsFieldIsNoCommand) {
  // A host that filled all 200 bytes: no read may go past the field, and the
  // bytes are no command even though they begin like one.
  CommentData filled = commentData("");
  // The name becomes 200 'x' bytes with a command's 21 bytes over the front, so there is no NUL
  // anywhere in the field.
  std::memset(filled.commandName, 'x', sizeof filled.commandName);
  std::memcpy(filled.commandName, "quillmark_stop_record", 21);
  const GuardedName data(filled);
  EXPECT_EQ(findCommentCommand(*data), nullptr);
}

// An unknown name with a 28-byte raw text, count 2 and two numbers still changes nothing; 5 is the
// index a fresh state starts from.
TEST(CommentCommandTest, UnknownNameLeavesStateUntouched) {
  PluginState state;
  state.pendingText = "kept";
  state.textPending = true;
  state.pendingParams.push_back({1, 2});
  EXPECT_TRUE(runComment(state, "quillmark_nothing", "0123456789012345678901234abc", 2, 7, 8));
  EXPECT_EQ(state.pendingText, "kept");
  EXPECT_EQ(state.pendingParams.size(), 1u);
  EXPECT_EQ(state.nextIndex, 5);
}

struct TruncateCase {
  double value;
  std::int32_t expected;
};

class TruncateToInt32Test : public testing::TestWithParam<TruncateCase> {};

// Truncation is toward zero; a result outside the 32-bit range, and infinity or NaN of either
// sign, give INT32_MIN. So 2147483647.9 gives 2147483647 but 2147483648.0 gives INT32_MIN, and
// -2147483648.9 truncates to INT32_MIN itself.
TEST_P(TruncateToInt32Test, TruncatesTowardZeroOrGivesTheMinimum) {
  EXPECT_EQ(truncateToInt32(GetParam().value), GetParam().expected);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, TruncateToInt32Test,
    testing::Values(TruncateCase{2.9, 2}, TruncateCase{-2.9, -2}, TruncateCase{-0.5, 0},
                    TruncateCase{-0.0, 0}, TruncateCase{0.0, 0}, TruncateCase{42.7, 42},
                    TruncateCase{2147483647.0, INT32_MAX}, TruncateCase{2147483647.9, INT32_MAX},
                    TruncateCase{2147483648.0, INT32_MIN}, TruncateCase{-2147483648.0, INT32_MIN},
                    TruncateCase{-2147483648.9, INT32_MIN}, TruncateCase{-2147483649.0, INT32_MIN},
                    TruncateCase{1e300, INT32_MIN}, TruncateCase{kInf, INT32_MIN},
                    TruncateCase{-kInf, INT32_MIN}, TruncateCase{std::nan(""), INT32_MIN},
                    TruncateCase{-std::nan(""), INT32_MIN}));

struct AppendNumberCase {
  double value;
  const char* text;
};

class AppendNumberTest : public testing::TestWithParam<AppendNumberCase> {};

// The first number is truncated, then its decimal text is appended, so -0.4 gives "0" rather than
// "-0" and 2147483648.0 gives "-2147483648". The leading "x" shows that the text is added to, not
// replaced, and the answer is true.
TEST_P(AppendNumberTest, AppendsTheDecimalText) {
  PluginState state;
  state.pendingText = "x";
  EXPECT_TRUE(runComment(state, "quillmark_append_number", "", 0, GetParam().value));
  EXPECT_EQ(state.pendingText, std::string("x") + GetParam().text);
  EXPECT_TRUE(state.textPending);
}

INSTANTIATE_TEST_SUITE_P(Values, AppendNumberTest,
                         testing::Values(AppendNumberCase{-7.9, "-7"}, AppendNumberCase{-0.4, "0"},
                                         AppendNumberCase{0.0, "0"}, AppendNumberCase{100.0, "100"},
                                         AppendNumberCase{2147483647.0, "2147483647"},
                                         AppendNumberCase{2147483648.0, "-2147483648"},
                                         AppendNumberCase{kInf, "-2147483648"},
                                         AppendNumberCase{std::nan(""), "-2147483648"}));

TEST(AppendStringTest, ArgumentStartsAtByte25AndEndsAtTheNul) {
  PluginState state;
  //                      0123456789012345678901234
  EXPECT_TRUE(runComment(state, "quillmark_append_string", "quillmark_append_string: ab"));
  EXPECT_TRUE(runComment(state, "quillmark_append_number", "", 0, 42.7));
  EXPECT_EQ(state.pendingText, "ab42");
  EXPECT_TRUE(state.textPending);
}

TEST(AppendStringTest, TakesEveryByteUnchanged) {
  PluginState state;
  // 25 filler bytes, then quotes, bytes 0x80 and 0xFF, a tab and a trailing space, none of which
  // may be trimmed, escaped or dropped.
  const std::string raw = std::string(25, '-') + "  \"quoted\" \x80\xFF\t ";
  runComment(state, "quillmark_append_string", raw.c_str());
  EXPECT_EQ(state.pendingText, raw.substr(25));
}

TEST(AppendStringTest, ShortRawTextAppendsNothingButSetsTextPending) {
  // With 25 bytes the NUL sits at byte 25, with 24 bytes at byte 24, and the empty text is only a
  // NUL; each time the text stays as it was, yet textPending is set.
  for (const std::string& raw : {std::string(25, '-'), std::string(24, '-'), std::string()}) {
    PluginState state;
    state.pendingText = "kept";
    EXPECT_TRUE(runComment(state, "quillmark_append_string", raw.c_str())) << raw.size();
    EXPECT_EQ(state.pendingText, "kept") << raw.size();
    EXPECT_TRUE(state.textPending) << raw.size();
  }
}

TEST(AddParamTest, OneArgumentFormUsesAndAdvancesNextIndex) {
  PluginState state;
  // With count 1 the first number is the value, stored at nextIndex, which then advances, and
  // 999.0 in the second slot is ignored: from 5 the entries take 5, 6 and 7, leaving 8.
  for (double value : {10.0, 20.0, 30.0}) {
    EXPECT_FALSE(runComment(state, "quillmark_add_param", "", 1, value, 999.0));
  }
  EXPECT_EQ(queued(state), (decltype(queued(state)){{5, 10}, {6, 20}, {7, 30}}));
  EXPECT_EQ(state.nextIndex, 8);
}

TEST(AddParamTest, OtherCountsTakeTheTwoArgumentForm) {
  // Every count but 1, including 0, negatives and INT32_MAX, takes the index from the first number
  // and the truncated value from the second (100.9 gives 100), and leaves nextIndex at 5.
  for (std::int32_t count : {0, 2, 3, -1, INT32_MAX}) {
    PluginState state;
    EXPECT_FALSE(runComment(state, "quillmark_add_param", "", count, 3.0, 100.9)) << count;
    EXPECT_EQ(queued(state), (decltype(queued(state)){{3, 100}})) << count;
    EXPECT_EQ(state.nextIndex, 5) << count;
  }
}

TEST(AddParamTest, EntriesWithTheSameIndexAreAllKeptInOrder) {
  PluginState state;
  // Two entries for index 2 stay as two entries, in arrival order; neither replaces the other.
  runComment(state, "quillmark_add_param", "", 2, 2.0, 7.0);
  runComment(state, "quillmark_add_param", "", 2, 2.0, 9.0);
  EXPECT_EQ(queued(state), (decltype(queued(state)){{2, 7}, {2, 9}}));
}

TEST(AddParamTest, NextIndexWrapsAroundAtTheTop) {
  PluginState state;
  // The one-argument form first uses INT32_MAX, then wraps to INT32_MIN, leaving INT32_MIN + 1 for
  // the next entry.
  EXPECT_FALSE(runComment(state, "quillmark_set_index", "", 1, 2147483647.0));
  runComment(state, "quillmark_add_param", "", 1, 1.0);
  runComment(state, "quillmark_add_param", "", 1, 2.0);
  EXPECT_EQ(queued(state), (decltype(queued(state)){{INT32_MAX, 1}, {INT32_MIN, 2}}));
  EXPECT_EQ(state.nextIndex, INT32_MIN + 1);
}

TEST(SetIndexTest, AcceptsAnyValueWhateverTheCount) {
  const std::pair<double, std::int32_t> cases[] = {
      {2.99, 2}, {-1.0, -1}, {0.0, 0}, {kInf, INT32_MIN}};
  for (const auto& [value, expected] : cases) {
    PluginState state;
    // Even count 0 sets the index from the first number, truncated as truncateToInt32 does: 2.99
    // gives 2, infinity gives INT32_MIN.
    EXPECT_FALSE(runComment(state, "quillmark_set_index", "", 0, value));
    EXPECT_EQ(state.nextIndex, expected) << value;
  }
}

TEST(ClearParamsTest, ClearsAndFreesWhatIsPendingButKeepsRecording) {
  PluginState state;
  // Before the clear, recording is on, "1" is pending, the index goes from -4 to -3, {-4, 1} and
  // {1, 2} are queued, and an overwrite is armed. The clear empties the text, flags and queue and
  // puts nextIndex back to 5, while recording stays on.
  runComment(state, "quillmark_start_record");
  runComment(state, "quillmark_append_number", "", 0, 1.0);
  runComment(state, "quillmark_set_index", "", 1, -4.0);
  runComment(state, "quillmark_add_param", "", 1, 1.0);
  runComment(state, "quillmark_add_param", "", 2, 1.0, 2.0);
  runComment(state, "quillmark_overwrite_next");
  EXPECT_FALSE(runComment(state, "quillmark_clear_params"));
  EXPECT_TRUE(state.recording);
  EXPECT_FALSE(state.overwriteArmed);
  EXPECT_FALSE(state.textPending);
  EXPECT_TRUE(state.pendingText.empty());
  EXPECT_TRUE(state.pendingParams.empty());
  // The queue's memory goes too, not just its entries.
  EXPECT_EQ(state.pendingParams.capacity(), 0u);
  EXPECT_EQ(state.nextIndex, 5);
}

TEST(FlagCommandsTest, SetAndClearOnlyTheirFlag) {
  PluginState state;
  // Each command answers false. The repeat shows that setting a flag twice is harmless;
  // start_record and overwrite_next touch neither the text nor the queue, and stop_record leaves
  // the armed overwrite alone.
  EXPECT_FALSE(runComment(state, "quillmark_stop_record"));
  EXPECT_FALSE(state.recording);
  for (int repeat = 0; repeat < 2; ++repeat) {
    EXPECT_FALSE(runComment(state, "quillmark_start_record"));
    EXPECT_FALSE(runComment(state, "quillmark_overwrite_next"));
  }
  EXPECT_TRUE(state.recording);
  EXPECT_TRUE(state.overwriteArmed);
  EXPECT_FALSE(state.textPending);
  EXPECT_TRUE(state.pendingParams.empty());
  EXPECT_FALSE(runComment(state, "quillmark_stop_record"));
  EXPECT_FALSE(state.recording);
  EXPECT_TRUE(state.overwriteArmed);
}

}  // namespace
}  // namespace quillmark
