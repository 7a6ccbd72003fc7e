// PluginState at load and its title-screen reset. The other reset, clearPending,
// is tested through quillmark_clear_params, which runs it.
#include "engine/plugin_state.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// A default-constructed state has no text, every flag off, nextIndex 5, an empty queue and a
// closed record file.
TEST(PluginStateTest, FreshStateHasTheValuesAtLoad) {
  const PluginState state;
  EXPECT_TRUE(state.pendingText.empty());
  EXPECT_FALSE(state.textPending);
  EXPECT_FALSE(state.overwriteArmed);
  EXPECT_FALSE(state.recording);
  EXPECT_EQ(state.nextIndex, 5);
  EXPECT_TRUE(state.pendingParams.empty());
  EXPECT_FALSE(state.recordFile.isOpen());
}

// titleReset keeps the queued {9, 4} but empties the text, clears all three flags and moves
// nextIndex from 10 back to 5.
TEST(PluginStateTest, TitleResetKeepsQueuedOverridesButResetsTheRest) {
  PluginState state;
  state.pendingText.push_back('4');
  state.textPending = state.overwriteArmed = state.recording = true;
  state.nextIndex = 10;
  state.pendingParams.push_back({9, 4});
  titleReset(state);
  ASSERT_EQ(state.pendingParams.size(), 1u);
  EXPECT_EQ(state.pendingParams.front().index, 9);
  EXPECT_EQ(state.pendingParams.front().value, 4);
  EXPECT_EQ(state.nextIndex, 5);
  EXPECT_FALSE(state.recording);
  EXPECT_FALSE(state.overwriteArmed);
  EXPECT_FALSE(state.textPending);
  EXPECT_TRUE(state.pendingText.empty());
}

}  // namespace
}  // namespace quillmark
