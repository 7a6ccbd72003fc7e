// The JSON sink's strings: what JSON requires escaped is escaped, and every
// other byte (UTF-8 text among them) goes through as it is; each ending it
// prepares or writes is one whole JSON line; and the pending text of the
// state is given once and then only where it changed.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/json_lines.h"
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

struct EndingCase {
  std::string name;
  std::string output;
  std::map<std::string, std::string> members;  // some of the object's, as written
};

TEST(JsonSinkTest, EveryEndingIsOneWholeObjectOnALineOfItsOwn) {
  std::ostringstream written;
  JsonSink sink(written);
  const StepResult event{4, EventResult{{13, "crash \"here\"", {0}}, false, {}, {}}, {}, {}};
  sink.scriptsRefused(
      "bad.events:4: event: the string parameter has no closing double quote\n"
      "bad.events:6: a \"quoted\" word");
  const std::string refused = written.str();
  const EndingCase cases[] = {
      {"crash in a step",
       sink.crashText("s.events", &event).output,
       {{"line", "4"}, {"kind", "\"event\""}, {"crash", "\"onEventCommand\""}}},
      {"crash while unloaded",
       sink.crashText("s.events", nullptr).output,
       {{"kind", "\"crash\""}, {"while", "\"unloading\""}}},
      {"interrupt", sink.interruptedOutput(), {{"kind", "\"interrupted\""}}},
      {"refused scripts",
       refused,
       {{"kind", "\"refused\""},
        {"errors",
         "[\"bad.events:4: event: the string parameter has no closing double quote\","
         "\"bad.events:6: a \\\"quoted\\\" word\"]"}}},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.output);
    const auto objects = tests::jsonLines(c.output);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(objects[0].has_value());
    for (const auto& [name, value] : c.members) {
      EXPECT_EQ(objects[0]->count(name) == 1 ? objects[0]->at(name) : "(none)", value) << name;
    }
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
  for (const PendingTextCase& c : steps) {
    PredictedState state;
    state.text = c.pending;
    sink.stepEnds(StepResult{1, TitleResult{}, {}, state});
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
