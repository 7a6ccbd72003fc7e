// The JSON sink's strings: what JSON requires escaped is escaped, and every
// other byte (UTF-8 text among them) goes through as it is; each ending it
// prepares or writes is one whole JSON line; the pending text of the state is
// given once and then only where it changed; and every text of the author's
// gives its exact bytes back, from its hex where an escape hides them, else
// from its characters in the code page the script's object names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/json_lines.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/report/json_sink.h"
#include "tools/harness/steps/script.h"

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
      // The edges of the one digit and the two: \u000f, \u0010.
      {"\x0f\x10", "\"\\u000f\\u0010\""},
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
  // Two errors, one of the file as a whole, and the note a refusal comes with.
  sink.scriptsRefused(ScriptError({
      {"bad.events", 4, "event: the string parameter has no closing double quote", std::nullopt},
      {"bad.events", 6, "a \"quoted\" word", std::nullopt},
      {"gone.events", 0, "is not there", std::nullopt},
      {"bad.events", 3, "the note's words", remark("script-not-utf8", {"\\x93", "a", "b"})},
  }));
  const std::string refused = written.str();
  std::ostringstream ended;
  JsonSink(ended).runEnds({}, 2, "quillmark-host: unknown option '--x'\nquillmark-host: type\n");
  std::ostringstream endedQuietly;
  JsonSink(endedQuietly).runEnds({}, 0, "");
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
         "\"bad.events:6: a \\\"quoted\\\" word\",\"gone.events: is not there\","
         "\"bad.events:3: the note's words\"]"},
        {"errorLines",
         "[{\"path\":\"bad.events\",\"line\":4,\"message\":\"event: the string parameter "
         "has no closing double quote\"},"
         "{\"path\":\"bad.events\",\"line\":6,\"message\":\"a \\\"quoted\\\" word\"},"
         "{\"path\":\"gone.events\",\"line\":0,\"message\":\"is not there\"}]"}}},
      {"end with the error output's last lines",
       ended.str(),
       {{"kind", "\"end\""},
        {"status", "2"},
        {"errors", "[\"quillmark-host: unknown option '--x'\",\"quillmark-host: type\"]"}}},
      {"end with none", endedQuietly.str(), {{"status", "0"}, {"errors", "(none)"}}},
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
  // The note among the refusal's lines is a remark, in its place, not an error.
  EXPECT_NE(refused.find("\"remarks\":[{\"id\":\"script-not-utf8\",\"kind\":\"note\","),
            std::string::npos);
  EXPECT_NE(refused.find(",\"path\":\"bad.events\",\"line\":3}]"), std::string::npos);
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

TEST(JsonSinkTest, EachScriptGivesItsPendingTextAfresh) {
  // The second script of a run starts with nothing shown: its first state
  // gives its text whole, though the script before ended with the same.
  std::ostringstream out;
  JsonSink sink(out);
  PredictedState state;
  state.text = "Hi";
  for (const char* path : {"first.events", "second.events"}) {
    sink.scriptBegins(EventScript{path, {}, nullptr, std::nullopt}, true);
    sink.stepEnds(StepResult{1, TitleResult{}, {}, state});
  }
  std::istringstream lines(out.str());
  std::vector<std::string> steps;
  for (std::string object; std::getline(lines, object);) {
    if (object.find("\"stateFields\"") != std::string::npos) steps.push_back(textMember(object));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"\"text\":\"Hi\",", "\"text\":\"Hi\","}));
}

TEST(JsonSinkTest, AReleaseCallHasNoByteCount) {
  // Only setHostString is handed a count; a release's would be made up.
  std::ostringstream out;
  JsonSink sink(out);
  const EventResult event{
      {101, "a", {}},
      true,
      {101, "b", {}},
      {{simulation::HostRoutine::release, 0}, {simulation::HostRoutine::set, 2}}};
  sink.stepEnds(StepResult{1, event, {}, {}});
  const auto objects = tests::jsonLines(out.str());
  ASSERT_EQ(objects.size(), 1u);
  ASSERT_TRUE(objects[0].has_value());
  EXPECT_EQ(objects[0]->at("calls"),
            "[{\"routine\":\"releaseHostString\"},{\"routine\":\"setHostString\",\"bytes\":2}]");
}

// The member's value, its JSON string's quotes taken off; none when absent.
std::optional<std::string> member(const std::map<std::string, std::string>& object,
                                  const std::string& name) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  return found->second.substr(1, found->second.size() - 2);
}

std::string fromHex(const std::string& digits) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

struct TextBytesCase {
  const char* what;
  unsigned codePage;  // 0: none
  std::string bytes;
  std::string text;                // the "text" member, as written
  std::optional<std::string> hex;  // "textHex"
};

TEST(JsonSinkTest, EveryTextGivesItsBytesBack) {
  const TextBytesCase cases[] = {
      // Every text beyond ASCII gives its bytes: a reader's own converter
      // for the code page may map its characters otherwise (Windows's 936
      // has the euro sign at 0x80, which GBK converters often lack).
      {"932 characters", 932, "\x83\x81\x83\x6a\x83\x85\x81\x5b",
       "\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc", "8381836a8385815b"},
      {"936's euro sign", 936, "\x80", "\xe2\x82\xac", "80"},
      {"932 ideographic space, escaped", 932, "\x81\x40\x83\x81", "\\\\x81\\\\x40\xe3\x83\xa1",
       "81408381"},
      {"a byte 932 lacks", 932, "a\xff", "a\\\\xff", "61ff"},
      {"932 held twice", 932, "\xfa\x4a", "\\\\xfa\\\\x4a", "fa4a"},
      {"a cut character", 932, "\x83", "\\\\x83", "83"},
      {"a double quote is an escape too", 932, "say \"hi\"", "say \\\\\\\"hi\\\\\\\"",
       "7361792022686922"},
      {"1252 characters", 1252, "caf\xe9", "caf\xc3\xa9", "636166e9"},
      {"UTF-8", 0, "caf\xc3\xa9", "caf\xc3\xa9", "636166c3a9"},
      {"not UTF-8", 0, "caf\xe9", "caf\\\\xe9", "636166e9"},
      {"ASCII", 0, "plain", "plain", std::nullopt},
  };
  for (const TextBytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<const CodePage> codePage;
    if (c.codePage != 0) codePage = std::make_shared<const CodePage>(c.codePage);
    std::ostringstream out;
    JsonSink sink(out, codePage ? TextDisplay::decoding(codePage) : TextDisplay());
    sink.stepEnds(StepResult{1, EventResult{{101, c.bytes, {}}, true, {}, {}}, {}, {}});
    const auto objects = tests::jsonLines(out.str());
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(objects[0].has_value());
    const auto before = tests::JsonLine(objects[0]->at("before")).object();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(member(*before, "text"), c.text);
    EXPECT_EQ(member(*before, "textHex"), c.hex);
    // What a reader of the JSON gets back.
    const std::string text = member(*before, "text").value_or("");
    const std::optional<std::string> back = c.hex      ? fromHex(*c.hex)
                                            : codePage ? codePage->encode(text)
                                                       : text;
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(JsonSinkTest, TheScriptNamesTheCodePageAndARemarkGivesTheBytesOfItsTexts) {
  std::ostringstream out;
  JsonSink sink(out, TextDisplay::decoding(932));
  EventScript script{"s.events", {}, nullptr, std::nullopt};
  sink.scriptBegins(script, false);
  sink.scriptEnds({remark("text-never-armed", {AuthorText{"\x81\x40\x83\x81"}}),
                   remark("text-left-pending", {AuthorText{"\x83\x81"}})});
  std::ostringstream plain;
  JsonSink(plain).scriptBegins(script, false);
  const auto objects = tests::jsonLines(out.str() + plain.str());
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]->at("codePage"), "932");
  EXPECT_EQ(objects[2]->at("codePage"), "null");
  EXPECT_EQ(objects[1]->at("remarks"),
            "[{\"id\":\"text-never-armed\",\"kind\":\"warning\",\"message\":\"the text "
            "\\\"\\\\x81\\\\x40\xe3\x83\xa1\\\" was collected but never armed: no "
            "quillmark_overwrite_next came after it\",\"texts\":[{\"value\":\"text\",\"text\":"
            "\"\\\\x81\\\\x40\xe3\x83\xa1\",\"textHex\":\"81408381\"}]},"
            "{\"id\":\"text-left-pending\",\"kind\":\"warning\",\"message\":\"the text "
            "\\\"\xe3\x83\xa1\\\" is still pending\",\"texts\":[{\"value\":\"text\",\"text\":"
            "\"\xe3\x83\xa1\",\"textHex\":\"8381\"}]}]");
}

}  // namespace
}  // namespace quillmark::harness
