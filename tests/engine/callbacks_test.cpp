// The callbacks' work on the state: which steps run through the caller's
// containment, what the host is answered when a step is abandoned, and the
// order of the overwrite and the record.
#include "engine/callbacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_string.h"
#include "host/record_path.h"
#include "simulation/host_structures.h"
#include "simulation/temp_directory.h"

namespace quillmark {
namespace {

using simulation::commentData;
using simulation::parameterValues;
using simulation::readFileBytes;
using simulation::scriptLine;
using simulation::SimulatedHost;

// A containment that runs every step it is handed but one, which it abandons
// as a failure would, and counts the steps.
struct Abandoning {
  int abandoned = 0;  // the step abandoned, counting from 1; 0: none
  int steps = 0;

  auto containment() {
    return [this](auto&& step) {
      if (++steps != abandoned) step();
    };
  }
};

TEST(HandleCommentTest, AnAbandonedCommandStillGetsItsAnswer) {
  const std::pair<const char*, bool> commands[] = {
      {"quillmark_append_string", true}, {"quillmark_append_number", true},
      {"quillmark_add_param", false},    {"quillmark_set_index", false},
      {"quillmark_clear_params", false}, {"quillmark_start_record", false},
      {"quillmark_stop_record", false},  {"quillmark_overwrite_next", false},
  };
  for (const auto& [name, answer] : commands) {
    PluginState state;
    state.recording = true;
    Abandoning abandoning{1};
    EXPECT_EQ(handleComment(state, "0123456789012345678901234abc", commentData(name, 1, 3.0),
                            abandoning.containment()),
              answer)
        << name;
    EXPECT_EQ(abandoning.steps, 1) << name;
    EXPECT_TRUE(state.pendingText.empty() && !state.textPending && !state.overwriteArmed &&
                state.recording && state.pendingParams.empty() && state.nextIndex == 5)
        << name;
  }
}

TEST(HandleCommentTest, AnyOtherNameIsAnsweredTrueWithoutAStep) {
  PluginState state;
  Abandoning abandoning;
  EXPECT_TRUE(handleComment(state, "", commentData("quillmark_note"), abandoning.containment()));
  EXPECT_EQ(abandoning.steps, 0);
}

class HandleEventCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    SimulatedHost::instance().reset();
    std::filesystem::create_directory(kRecordFolder);
  }

  // Arms an overwrite of the string and parameter 1, and records.
  static void armAndRecord(PluginState& state) {
    state.pendingText = "new";
    state.textPending = true;
    state.pendingParams.push_back({1, 9});
    state.overwriteArmed = true;
    state.recording = true;
  }

  simulation::TempDirectory folder;
};

TEST_F(HandleEventCommandTest, TheRecordShowsTheLineAsTheOverwriteLeftIt) {
  ScriptLine line = scriptLine(101, "old", {1, 2});
  {
    PluginState state;
    armAndRecord(state);
    Abandoning none;
    handleEventCommand(state, line, none.containment());
    EXPECT_EQ(none.steps, 2);
    EXPECT_FALSE(state.overwriteArmed);
  }  // the state's end writes the record out
  EXPECT_EQ(readHostString(line.stringParameter), "new");
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 101\r\nString parameter: \"new\"\r\nNumber parameters:\r\n"
            "1: 9\r\n2: 2\r\n\r\n");
}

TEST_F(HandleEventCommandTest, AnAbandonedOverwriteStillLeavesItsRecord) {
  ScriptLine line = scriptLine(101, "old", {1, 2});
  {
    PluginState state;
    armAndRecord(state);
    Abandoning overwrite{1};
    handleEventCommand(state, line, overwrite.containment());
    EXPECT_EQ(overwrite.steps, 2);
    EXPECT_TRUE(state.overwriteArmed);
  }
  EXPECT_EQ(parameterValues(line.parameters, 2), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 101\r\nString parameter: \"old\"\r\nNumber parameters:\r\n"
            "1: 1\r\n2: 2\r\n\r\n");
}

}  // namespace
}  // namespace quillmark
