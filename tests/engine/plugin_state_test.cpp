// PluginState at load and its two resets.
#include "engine/plugin_state.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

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

TEST(PluginStateTest, ClearPendingFreesTheQueueAndKeepsRecording) {
  PluginState state;
  state.pendingText = "text";
  state.textPending = state.overwriteArmed = state.recording = true;
  state.nextIndex = -4;
  state.pendingParams.push_back({1, 1});
  state.pendingParams.push_back({1, 2});

  clearPending(state);
  EXPECT_TRUE(state.pendingText.empty());
  EXPECT_FALSE(state.textPending);
  EXPECT_FALSE(state.overwriteArmed);
  EXPECT_TRUE(state.recording);
  EXPECT_EQ(state.nextIndex, 5);
  EXPECT_TRUE(state.pendingParams.empty());
  EXPECT_EQ(state.pendingParams.capacity(), 0u);

  // A queue emptied and filled again holds just the new entry.
  state.pendingParams.push_back({3, 3});
  ASSERT_EQ(state.pendingParams.size(), 1u);
  EXPECT_EQ(state.pendingParams.front().index, 3);
}

}  // namespace
}  // namespace quillmark
