// The JSON sink's strings: what JSON requires escaped is escaped, and every
// other byte (UTF-8 text among them) goes through as it is; and the pending
// text of the state, given once and then only where it changed.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/harness/json_sink.h"
#include "tools/harness/steps/title.h"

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

// The state's text member of a step's object: what follows "stateFields":{
// up to "values", or "" when the text is left out.
std::string textMember(const std::string& object) {
  const std::string start = "\"stateFields\":{";
  const std::size_t from = object.find(start) + start.size();
  const std::size_t to = object.find("\"values\"", from);
  return object.substr(from, to - from);
}

struct PendingTextCase {
  std::optional<std::string> pending;  // after the step
  std::string member;                  // the object gives
};

TEST(JsonSinkTest, PendingTextGivenWhereItChangedAndAsWhatWasAdded) {
  const std::vector<PendingTextCase> steps = {
      {std::nullopt, "\"text\":null,"},  // the first state gives its text
      {std::nullopt, ""},                // unchanged
      {"Hel", "\"text\":\"Hel\","},
      {"Hello", "\"textAdded\":\"lo\","},  // grown: what was added
      {"Hello", ""},
      {"Bye", "\"text\":\"Bye\","},  // not grown: whole
      {"By", "\"text\":\"By\","},    // shorter: whole
      {std::nullopt, "\"text\":null,"},
      {"x", "\"text\":\"x\","},  // after none pending: whole
  };
  std::ostringstream out;
  JsonSink sink(out);
  const TitleScreenStep step(1);
  for (const PendingTextCase& c : steps) {
    StepResult result;
    result.state = "state";
    result.stateFields.emplace();
    result.stateFields->text = c.pending;
    sink.stepEnds(step, result);
  }
  std::istringstream lines(out.str());
  std::string object;
  for (const PendingTextCase& c : steps) {
    SCOPED_TRACE(c.pending.value_or("(none)"));
    ASSERT_TRUE(std::getline(lines, object));
    EXPECT_EQ(textMember(object), c.member);
  }
}

}  // namespace
}  // namespace quillmark::harness
