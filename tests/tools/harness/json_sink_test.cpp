// The JSON sink's strings: what JSON requires escaped is escaped, and every
// other byte (UTF-8 text among them) goes through as it is.
#include <gtest/gtest.h>

#include <string>

#include "tools/harness/report/json_sink.h"

namespace quillmark::harness {
namespace {

struct JsonStringCase {
  std::string text;
  std::string json;
};

TEST(JsonSinkTest, StringsEscapeWhatJsonRequires) {
  const JsonStringCase cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      // The script's escapes arrive as text and stay readable: \x80 is four bytes.
      {"\\x80", "\"\\\\x80\""},
      {std::string("\0\x01\n\x1f", 4), "\"\\u0000\\u0001\\u000a\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const JsonStringCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

}  // namespace
}  // namespace quillmark::harness
