// Truncation of a comment's number, decoded from its 8 bytes: every pattern a
// host may hand over, NaNs and denormals included, gives its one value.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/comment_commands.h"
#include "support/number_patterns.h"

namespace quillmark {
namespace {

TEST(TruncateBitsTest, EveryPatternGivesItsValue) {
  for (const tests::NumberPattern& pattern : tests::numberPatterns()) {
    double value;
    std::memcpy(&value, &pattern.bits, sizeof value);
    EXPECT_EQ(truncateToInt32(value), pattern.truncated) << pattern.name;
  }
}

}  // namespace
}  // namespace quillmark
