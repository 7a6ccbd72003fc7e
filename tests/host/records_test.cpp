// The host records as the plug-in sees them: bounded reads of the command name.
#include "host/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/comment_commands.h"
#include "support/host_records.h"

namespace quillmark {
namespace {

TEST(CommentDataTest, NameWithoutNulInItsFieldIsNoCommand) {
  // A host that filled all 200 bytes: no read may go past the field, and the
  // bytes are no command even though they begin like one.
  CommentData data = testing::commentData("");
  std::memset(data.commandName, 'x', sizeof data.commandName);
  std::memcpy(data.commandName, "quillmark_stop_record", 21);
  EXPECT_EQ(findCommentCommand(data), nullptr);
}

}  // namespace
}  // namespace quillmark
