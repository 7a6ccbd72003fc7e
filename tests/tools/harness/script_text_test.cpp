// How an author's file is read as text, in every encoding it may be saved in,
// and how its text becomes the game's bytes, through the system's converters.
#include "tools/harness/read/script_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/harness/step_of.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/steps/comment.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/expect_line.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/text/remark_text.h"

namespace quillmark::harness {
namespace {

// Renders a note's remark with a default TextDisplay, so the tests can search the message the
// author would see for a byte, an option or a hint.
std::string noteText(const TextNote& note) {
  return remarkMessage(note.remark, TextDisplay());
}

using namespace std::string_literals;

// The code page by number; null for 0, none named.
std::unique_ptr<const CodePage> codePage(unsigned number) {
  // Returns null for 0, so every function under test sees no code page. Callers keep the
  // unique_ptr alive for the whole loop pass and pass only `.get()`, so the page outlives each
  // call that borrows it.
  return number == 0 ? nullptr : std::make_unique<const CodePage>(number);
}

// 表, ソ and 能: each has 0x5C, the backslash, as its second byte in 932.
const std::string kBackslashTrails932 = "\x95\x5c\x83\x5c\x94\x5c";
// The same three characters as UTF-8, which is what the 932 decoding case expects
// kBackslashTrails932 to become. None of these bytes is 0x5C, so the script's escape parser never
// sees a backslash in them.
const std::string kBackslashTrailsUtf8 = "\xe8\xa1\xa8\xe3\x82\xbd\xe8\x83\xbd";

// One saved file and the UTF-8 text decodeScriptText must give for it. noteLine is compared with
// the note's line, and a missing note compares as 0.
struct DecodeCase {
  const char* what;
  unsigned codePage;  // 0: none named
  std::string bytes;
  std::string text;
  std::size_t noteLine = 0;  // 0: no note
};

TEST(ScriptTextTest, EachWayOfSavingAScriptIsReadAsItsText) {
  // The cases cover several rules. A byte order mark is dropped. UTF-16 of either order becomes
  // UTF-8 with its CRLF kept. A named code page converts its bytes, and 0x5C second bytes stay
  // inside their characters. Bytes that read as UTF-8 are kept as UTF-8 even when a code page is
  // named, with a note. Bytes that are not UTF-8, with no page, pass through unchanged with a note
  // at the first bad line. Lines that end in a lone CR become LF, unless only the last line does.
  const DecodeCase cases[] = {
      {"UTF-8", 0, "exit\n\xe8\xa1\xa8", "exit\n\xe8\xa1\xa8"},
      {"UTF-8 with its byte order mark", 0,
       "\xef\xbb\xbf"
       "exit\r\n",
       "exit\r\n"},
      {"UTF-16 LE", 0,
       "\xff\xfe"
       "e\0\r\0\n\0\x68\x88"s,
       "e\r\n\xe8\xa1\xa8"},
      {"UTF-16 BE", 0,
       "\xfe\xff"
       "\0e\0\n\x88\x68"s,
       "e\n\xe8\xa1\xa8"},
      {"UTF-16 LE, a surrogate pair", 0, "\xff\xfe\x3d\xd8\x00\xde"s, "\xf0\x9f\x98\x80"},
      // The last and first code point of each UTF-8 length: U+007F, U+0080,
      // U+07FF, U+0800, U+FFFD.
      {"UTF-16 BE, the edges of UTF-8's lengths", 0,
       "\xfe\xff\x00\x7f\x00\x80\x07\xff\x08\x00\xff\xfd"s,
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd"},
      {"UTF-16, nothing after the mark", 0, "\xff\xfe", ""},
      {"932 with backslash second bytes", 932, kBackslashTrails932 + " \\x5c\n",
       kBackslashTrailsUtf8 + " \\x5c\n"},
      {"932, a half-width katakana", 932, "\xb1", "\xef\xbd\xb1"},
      {"1252", 1252, "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
      {"UTF-8 that reads in the code page too: UTF-8, with a note", 932, kBackslashTrailsUtf8,
       kBackslashTrailsUtf8, 1},
      {"UTF-16 with a code page named", 1252, "\xfe\xff\0\xe9"s, "\xc3\xa9"},
      {"not UTF-8 and no code page: the bytes, with a note", 0, "exit\n# ok\ncaf\xe9\n",
       "exit\n# ok\ncaf\xe9\n", 3},
      {"the same after a UTF-8 byte order mark", 0, "\xef\xbb\xbf\xe9", "\xe9", 1},
      // Lines that end in CR alone, as old editors save them, end as the
      // editor shows them.
      {"CR line ends", 0, "title\r\rexit\r", "title\n\nexit\n"},
      {"CR line ends, UTF-16 LE", 0,
       "\xff\xfe"
       "t\0\r\0\x68\x88\r\0"s,
       "t\n\xe8\xa1\xa8\n"},
      {"CR line ends, UTF-16 BE", 0,
       "\xfe\xff"
       "\0t\0\r\0e"s,
       "t\ne"},
      {"CR line ends, declared in 932", 932, "# coding: cp932\r" + kBackslashTrails932 + "\r",
       "# coding: cp932\n" + kBackslashTrailsUtf8 + "\n"},
      {"a CR that ends the last line only", 0, "title\nexit\r", "title\nexit\r"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The page is made afresh for each case, and null when the case names none.
    const auto page = codePage(c.codePage);
    const ScriptText text = decodeScriptText(c.bytes, "s.events", page.get());
    EXPECT_EQ(text.text, c.text);
    // A missing note maps to 0, the default noteLine, so a case that expects no note fails if any
    // note appears.
    EXPECT_EQ(text.note ? text.note->line : 0, c.noteLine);
  }
}

// With no code page, the note for the byte 0xE9 shows it escaped in parentheses and points the
// author to the --encoding option.
TEST(ScriptTextTest, TheNoteForTextThatIsNotUtf8NamesTheByteAndTheOption) {
  const ScriptText text = decodeScriptText("caf\xe9", "s.events", nullptr);
  ASSERT_TRUE(text.note);
  EXPECT_NE(noteText(*text.note).find("(\\xe9)"), std::string::npos) << noteText(*text.note);
  EXPECT_NE(noteText(*text.note).find("--encoding"), std::string::npos) << noteText(*text.note);
}

// `message` is only a prefix of what(), so a case pins the path, the line and the leading words
// but not any hint that follows.
struct BadTextCase {
  const char* what;
  unsigned codePage;
  std::string bytes;
  std::string message;  // the start of what(), "path:line: ..."
};

TEST(ScriptTextTest, TextThatCannotBeReadIsNamedAtItsLine) {
  const BadTextCase cases[] = {
      {"UTF-16 of an odd byte count", 0,
       "\xff\xfe"
       "a\0\n\0b"s,
       "s.events:2: the file ends in half a UTF-16 character"},
      {"a lone high surrogate", 0,
       "\xff\xfe"
       "a\0\n\0\x3d\xd8"
       "b\0"s,
       "s.events:2: the UTF-16 surrogate U+D83D stands alone"},
      {"a high surrogate at the end", 0, "\xfe\xff\xd8\x3d",
       "s.events:1: the UTF-16 surrogate U+D83D"},
      {"a lone low surrogate", 0, "\xfe\xff\xde\x00"s, "s.events:1: the UTF-16 surrogate U+DE00"},
      {"932 cut after a lead byte", 932, "exit\ncut \x82\n",
       "s.events:2: the bytes \\x82\\n after 'cut' are no character of code page 932 "
       "(--encoding)"},
      // The code page the file declares is named by its line, whatever the game's.
      {"declared 932, a lead byte and no second byte of it", 0, "# coding: cp932\ncut \x82\x7f\n",
       "s.events:2: the bytes \\x82\\x7f after 'cut' are no character of code page 932 "
       "(declared on line 1)"},
      {"932, a lead byte and no second byte of it", 932, "\x95\x5c\x82\x7fx",
       "s.events:1: the bytes \\x82\\x7f after '\xe8\xa1\xa8' are no character of code page 932"},
      {"not UTF-8 after UTF-8's byte order mark, a code page named", 1252, "\xef\xbb\xbfok\n\xe9",
       "s.events:2: this line is not UTF-8 (\\xe9), yet the file starts"},
      {"932 with CR line ends", 932, "# coding: cp932\rexit\rcut \x82\x7f\r",
       "s.events:3: the bytes \\x82\\x7f after 'cut' are no character of code page 932 "
       "(declared on line 1)"},
      {"not UTF-8 with CR line ends", 1252, "\xef\xbb\xbfok\rok\r\xe9",
       "s.events:3: this line is not UTF-8 (\\xe9)"},
      {"UTF-16 with CR line ends", 0,
       "\xfe\xff"
       "\0a\0\r\xd8\x3d"s,
       "s.events:2: the UTF-16 surrogate U+D83D stands alone"},
  };
  for (const BadTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.codePage);
    try {
      decodeScriptText(c.bytes, "s.events", page.get());
      // Without a throw the case is marked failed, and the loop goes on with the rest.
      ADD_FAILURE() << "read";
    } catch (const ScriptError& e) {
      // Only the first c.message.size() characters are compared, so what() may carry more words
      // after the expected start.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
    }
  }
}

// Used by two tests: here `bytes` is the expected encoding, and in the unencodable test it holds
// the start of the expected error message.
struct EncodeCase {
  unsigned codePage;
  std::string text;
  std::string bytes;
};

// gameBytes turns UTF-8 text into the named code page's bytes. With no page the text goes through
// unchanged, even the lone 0xE9 in the first case, which is not UTF-8. Empty text gives empty
// bytes, and an embedded NUL survives because std::string carries its length.
TEST(ScriptTextTest, TextBecomesTheGamesBytesInItsCodePage) {
  const EncodeCase cases[] = {
      {0, "caf\xc3\xa9 \xe9", "caf\xc3\xa9 \xe9"},
      {932, kBackslashTrailsUtf8, kBackslashTrails932},
      // 図表0番
      {932,
       "\xe5\x9b\xb3\xe8\xa1\xa8"
       "0\xe7\x95\xaa",
       "\x90\x7d\x95\x5c"
       "0\x94\xd4"},
      // メニューを表示
      {932, "\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\x92\xe8\xa1\xa8\xe7\xa4\xba",
       "\x83\x81\x83\x6a\x83\x85\x81\x5b\x82\xf0\x95\x5c\x8e\xa6"},
      {932, "ascii \\ ~", "ascii \\ ~"},
      {932, "", ""},
      {1252, "caf\xc3\xa9 \xe2\x82\xac", "caf\xe9 \x80"},
      {1252, "NUL\0"s, "NUL\0"s},
      // A letter and a combining acute accent, and the accented letter: the
      // system's converter decodes the first as the second.
      {1258, "a\xcc\x81 \xc3\xa1", "a\xec \xe1"},
      // Hebrew bet with a dagesh (a combining point), which 1255 also holds precomposed.
      {1255, "\xd7\x91\xd6\xbc", "\xe1\xcc"},
  };
  for (const EncodeCase& c : cases) {
    // The trace names both the page and the text, because the same page appears in several cases.
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.text);
    const auto page = codePage(c.codePage);
    EXPECT_EQ(gameBytes(c.text, page.get()), c.bytes);
  }
}

// An UnencodableText message names the page and the code point, then a hint that depends on the
// page. In 932 and 949 it offers the 0x5C byte that those fonts show as the currency sign, or a
// full-width form. For the wave dash and the minus sign it offers 932's own look-alike. In 1252 it
// gives the general advice. Text that is not UTF-8 is refused by its first bad byte.
TEST(ScriptTextTest, ACharacterTheCodePageLacksIsNamedWithTheCodePage) {
  const EncodeCase cases[] = {
      {932, "price: 5\xc2\xa5",
       "code page 932 (--encoding) has no character U+00A5 '\xc2\xa5'; type \\\\ in a string (\\ "
       "in a comment) for the byte 0x5C, which Japanese fonts show as \xc2\xa5, or the full-width "
       "'\xef\xbf\xa5' (U+FFE5)"},
      // A converter may write the look-alike U+FF5E for it; the text would not come back.
      {932, "\xe3\x80\x9c",
       "code page 932 (--encoding) has no character U+301C '\xe3\x80\x9c'; type '\xef\xbd\x9e' "
       "(U+FF5E), code page 932's wave dash"},
      {932, "\xe2\x88\x92",
       "code page 932 (--encoding) has no character U+2212 '\xe2\x88\x92'; type '\xef\xbc\x8d' "
       "(U+FF0D)"},
      {949, "\xe2\x82\xa9",
       "code page 949 (--encoding) has no character U+20A9 '\xe2\x82\xa9'; type \\\\ in a string "
       "(\\ in a comment) for the byte 0x5C, which Korean fonts show as \xe2\x82\xa9, or the "
       "full-width '\xef\xbf\xa6' (U+FFE6)"},
      // A stand-in is the code page's own: 1252 offers none for the wave dash.
      {1252, "\xe3\x80\x9c",
       "code page 1252 (--encoding) has no character U+301C '\xe3\x80\x9c'; write it as a "
       "character the code page has"},
      {1252, "ok \xe8\xa1\xa8",
       "code page 1252 (--encoding) has no character U+8868 '\xe8\xa1\xa8'"},
      {1252, "\xf0\x9f\x98\x80", "code page 1252 (--encoding) has no character U+1F600"},
      {1252, "ok \xe9", "the byte \\xe9 is not UTF-8, so it is no text for code page 1252"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto page = codePage(c.codePage);
    try {
      gameBytes(c.text, page.get());
      ADD_FAILURE() << "encoded";
    } catch (const UnencodableText& e) {
      // c.bytes holds the message start here, so the comparison is by prefix.
      EXPECT_EQ(std::string(e.what()).substr(0, c.bytes.size()), c.bytes) << e.what();
    }
  }
}

TEST(ScriptTextTest, ABackslashTypedForYenIsNamedAsTheEscapeItStarts) {
  // Every escape the string parser accepts, as listed after an unknown one.
  const std::string known = "(known: \\\" \\\\ \\n \\r \\t \\0 \\xHH)";
  // This hint is added only for pages whose fonts show 0x5C as a currency sign. In the cases these
  // are 932, and 949 with its own sign, never 1252 or no page.
  const std::string yen =
      "; \\ (shown as \xc2\xa5 in Japanese fonts) starts an escape: type \\\\ for the byte itself";
  // A local struct type is enough, since these cases are used only in this test.
  const struct {
    const char* what;
    unsigned codePage;
    std::string script;
    std::string message;
  } cases[] = {
      {"before a digit", 932, "event 101 \"\\100\" 0",
       "s.events:1: event: unknown escape \\1 " + known + yen},
      {"before a character, shown whole", 932, "event 101 \"\\\xe8\xa1\xa8\" 0",
       "s.events:1: event: unknown escape \\\xe8\xa1\xa8 " + known + yen},
      {"before the closing quote", 932, "event 101 \"100\\\" 0",
       "s.events:1: event: the string parameter has no closing double quote: its \\\" is an "
       "escaped double quote" +
           yen},
      {"at the end of a record line", 932, "expect record\n| 100\\",
       "s.events:2: expect record: the text ends in a lone backslash" + yen},
      {"Korean", 949, "event 1 \"\\5\"",
       "s.events:1: event: unknown escape \\5 " + known +
           "; \\ (shown as \xe2\x82\xa9 in Korean fonts) starts an escape: type \\\\ for the byte "
           "itself"},
      {"a code page whose fonts show a backslash", 1252, "event 1 \"\\5\"",
       "s.events:1: event: unknown escape \\5 " + known},
      {"no code page", 0, "event 1 \"\\\xe8\xa1\xa8\"",
       "s.events:1: event: unknown escape \\\xe8\xa1\xa8 " + known},
      {"no closing quote, no escape", 932, "event 1 \"100",
       "s.events:1: event: the string parameter has no closing double quote"},
      {"an escaped quote where fonts show a backslash", 1252, "event 1 \"say \\\"hi\\\"",
       "s.events:1: event: the string parameter has no closing double quote: its \\\" is an "
       "escaped double quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.codePage);
    try {
      parseEventScript(c.script, "s.events", page.get());
      ADD_FAILURE() << "read";
    } catch (const ScriptError& e) {
      // The whole message is compared, so the yen hint must end it and nothing may follow.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// recordBytes returns a plug-in's record file as the bytes the game wrote. Single-byte files pass
// unchanged in any page, even when they are not UTF-8. A UTF-8 byte order mark is dropped. A file
// saved again as UTF-16 is turned back into UTF-8, or into the named page's bytes.
TEST(ScriptTextTest, ARecordIsReadAsThePlugInWroteIt) {
  const std::string record932 = "String parameter: \"" + kBackslashTrails932 + "\xe9\"\r\n";
  const std::string recordUtf8 = "String parameter: \"" + kBackslashTrailsUtf8 + "\"\r\n";
  // UTF-16 LE of a quoted character with CRLF: the two cases expect it back as UTF-8 or as its 932
  // bytes.
  const std::string utf16le =
      "\xff\xfe"
      "S\0\"\0\x68\x88\"\0\r\0\n\0"s;
  struct RecordCase {
    const char* what;
    unsigned codePage;
    std::string bytes;
    std::string record;
  } cases[] = {
      {"bytes as they are, in any code page", 932, record932, record932},
      {"not UTF-8, none named", 0, record932, record932},
      {"UTF-8's byte order mark skipped", 0, "\xef\xbb\xbf" + recordUtf8, recordUtf8},
      {"saved again as UTF-16, UTF-8", 0, utf16le, "S\"\xe8\xa1\xa8\"\r\n"},
      {"saved again as UTF-16, the code page", 932, utf16le, "S\"\x95\x5c\"\r\n"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.codePage);
    EXPECT_EQ(recordBytes(c.bytes, "r.txt", page.get()), c.record);
  }
  try {
    recordBytes(
        "\xff\xfe"
        "a\0\n\0\xa5\0"s,
        "r.txt", codePage(932).get());
    ADD_FAILURE() << "read";
  } catch (const ScriptError& e) {
    // 52 is the exact length of the literal that follows, from "r.txt:2:" through "character".
    EXPECT_EQ(std::string(e.what()).substr(0, 52),
              "r.txt:2: code page 932 (--encoding) has no character");
  }
}

struct GameBytesCase {
  const char* what;
  unsigned codePage;
  std::string script;
  // For a comment step this is the raw text after "comment ", the command name included.
  std::string bytes;  // the string parameter, or the comment's raw text
};

// The bytes the plug-in gets from the script's first step.
std::string firstStepBytes(const EventScript& script) {
  // at(0) throws std::out_of_range when a case's script parses to no steps.
  const std::unique_ptr<Step>& step = script.steps.at(0);
  if (isStep<CommentStep>(step)) return stepAs<CommentStep>(step).parsed().rawText;
  if (isStep<ExpectRecordStep>(step)) {
    // value() throws std::bad_optional_access if the record step holds no expected record.
    return stepAs<ExpectRecordStep>(step).recordExpected().value();
  }
  // Any step that is neither a comment nor a record is read as an event step.
  return stepAs<EventStep>(step).eventLine().text;
}

// Text is converted to the page before escapes are applied, so a 0x5C that is a character's second
// byte is never an escape. An escape's byte is added unchanged. For example, the third case's text
// and escapes give 95 5C, then 5C, 95, 5C from the backslash escape, and 0A. A record line gains
// the CRLF a record file has.
TEST(ScriptTextTest, AScriptsTextReachesThePlugInInTheGamesCodePage) {
  const GameBytesCase cases[] = {
      {"a second byte 0x5C is no escape", 932,
       "event 101 \"\xe5\x9b\xb3\xe8\xa1\xa8"
       "0\xe7\x95\xaa\" 0",
       "\x90\x7d\x95\x5c"
       "0\x94\xd4"},
      {"nor is it taken with the letters after it", 932, "event 101 \"\xe3\x82\xbdnic\" 0",
       "\x83\x5cnic"},
      {"an escape's byte goes as it is", 932, "event 1 \"\xe8\xa1\xa8\\x5c\\x95\\\\\\n\" 0",
       "\x95\x5c\x5c\x95\\\n"},
      {"1252", 1252, "event 1 \"caf\xc3\xa9\\xe9\"", "caf\xe9\xe9"},
      {"no code page: the text's own bytes", 0, "event 1 \"\xe8\xa1\xa8\"", "\xe8\xa1\xa8"},
      {"a comment's raw text", 932,
       "comment quillmark_append_string: "
       "\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\x92"
       "\xe8\xa1\xa8\xe7\xa4\xba",
       "quillmark_append_string: \x83\x81\x83\x6a\x83\x85\x81\x5b\x82\xf0\x95\x5c\x8e\xa6"},
      {"a record line", 932, "expect record\n| \"\xe8\xa1\xa8\\x81\"", "\"\x95\x5c\x81\"\r\n"},
  };
  for (const GameBytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.codePage);
    EXPECT_EQ(firstStepBytes(parseEventScript(c.script, "s.events", page.get())), c.bytes);
  }
}

TEST(ScriptTextTest, AnExpectedLineIsTheGamesBytesToo) {
  const auto page = codePage(932);
  const EventScript script =
      parseEventScript("event 1 \"a\" 0\nexpect 1 \"\xe8\xa1\xa8\" 0", "s.events", page.get());
  // An expect line's string is converted to the game's page just as an event's string is.
  EXPECT_EQ(stepAs<ExpectLineStep>(script.steps.at(1)).expected().text, "\x95\x5c");
}

// The command name is measured in the game's bytes, not in UTF-8, before it is checked against the
// host's field.
TEST(ScriptTextTest, TheHostsFieldHoldsTheCommandNameInTheGamesBytes) {
  // 99 characters: 198 bytes in 932, which fit the field; 297 in UTF-8, which do not.
  std::string name;
  // Each pass adds one character: 3 bytes in UTF-8 and 2 in 932, so 99 passes give 297 and 198
  // bytes.
  for (int i = 0; i < 99; ++i) name += "\xe8\xa1\xa8";
  const auto page = codePage(932);
  const EventScript script = parseEventScript("comment " + name, "s.events", page.get());
  EXPECT_EQ(stepAs<CommentStep>(script.steps.at(0)).parsed().commandName.size(), 198u);
  // With no code page the name stays 297 UTF-8 bytes, and the parse refuses it.
  EXPECT_THROW(parseEventScript("comment " + name, "s.events"), ScriptError);
}

// The parse reports every line that cannot be converted in one ScriptError, each prefixed by its
// path, line and step name, rather than stopping at the first.
TEST(ScriptTextTest, ACharacterTheCodePageLacksIsABadLine) {
  const auto page = codePage(932);
  try {
    parseEventScript("exit\nevent 1 \"5\xc2\xa5\" 0\ncomment x: \xc2\xa5", "s.events", page.get());
    ADD_FAILURE() << "read";
  } catch (const ScriptError& e) {
    const std::string lacks = "code page 932 (--encoding) has no character U+00A5 '\xc2\xa5'";
    const std::string message = e.what();
    // The initializer list holds C strings, and each is copied into a std::string so it can be
    // joined with `lacks`.
    for (const std::string start : {"s.events:2: event: ", "s.events:3: comment: "}) {
      EXPECT_NE(message.find(start + lacks), std::string::npos) << message;
    }
  }
}

// A string takes escapes, so the bytes may be written as them; a comment's
// raw text takes none.
TEST(ScriptTextTest, OnlyALineThatTakesEscapesIsToldToWriteTheBytesAsThem) {
  // The whole message is compared: the two lines' errors are joined by a newline, and only the
  // event's string, which takes escapes, gets the \xHH advice.
  const auto page = codePage(932);
  try {
    parseEventScript("event 1 \"caf\xc3\xa9\" 0\ncomment caf\xc3\xa9", "s.events", page.get());
    ADD_FAILURE() << "read";
  } catch (const ScriptError& e) {
    const std::string lacks = "code page 932 (--encoding) has no character U+00E9 '\xc3\xa9'; ";
    const std::string characters = "write it as a character the code page has";
    EXPECT_EQ(std::string(e.what()), "s.events:1: event: " + lacks + characters +
                                         ", or the bytes the game must get as \\xHH\n" +
                                         "s.events:2: comment: " + lacks + characters);
  }
}

// Case and the hyphen or underscore do not matter, a "_sig" suffix still means UTF-8, and aliases
// such as sjis and MS932 map to one page. Names it does not know, a bare "cp" and "cp0" among
// them, give nullopt rather than throwing.
TEST(ScriptTextTest, AnEncodingIsKnownByTheNamesEditorsGiveIt) {
  const std::pair<const char*, std::optional<unsigned>> cases[] = {
      {"utf-8", kUtf8},        {"UTF8", kUtf8},           {"utf_8_sig", kUtf8},
      {"cp932", 932u},         {"Shift_JIS", 932u},       {"sjis", 932u},
      {"windows-31j", 932u},   {"MS932", 932u},           {"cp1252", 1252u},
      {"windows-1252", 1252u}, {"1252", 1252u},           {"gbk", 936u},
      {"big5", 950u},          {"latin-1", std::nullopt}, {"cp", std::nullopt},
      {"cp0", std::nullopt},
  };
  for (const auto& [name, encoding] : cases) EXPECT_EQ(encodingNamed(name), encoding) << name;
}

TEST(ScriptTextTest, TheFirstLineDeclaresTheEncodingAsPythonAndEmacsFilesDo) {
  const std::pair<const char*, std::optional<unsigned>> cases[] = {
      {"# coding: cp932\nexit", 932u},
      {"  # -*- coding: shift_jis -*-\n", 932u},
      {"# -*- mode: text; coding: utf-8 -*-", kUtf8},
      {"# vim: set fileencoding=cp1252 :", 1252u},
      {"#coding=CP932", 932u},
      {"# run without --encoding: the bytes as they are", std::nullopt},
      // Line 2 after a comment or blank line 1, as a script the harness
      // writes has it; not after a step.
      {"# made from a record\n# coding: cp932", 932u},
      {"\n# coding: cp936\r\n", 936u},
      {"exit\n# coding: cp932", std::nullopt},
      {"# one\n# two\n# coding: cp932", std::nullopt},
      {"# -*- mode: text;coding: cp932 -*-", 932u},
      {"\xef\xbb\xbf# coding: cp932", std::nullopt},
      {"comment coding: cp932", std::nullopt},
      {"# coding:", std::nullopt},
  };
  for (const auto& [bytes, encoding] : cases) {
    EXPECT_EQ(declaredEncoding(bytes, "s.events"), encoding) << bytes;
  }
  // A name declaredEncoding does not know throws, rather than giving nullopt as a missing
  // declaration does.
  EXPECT_THROW(declaredEncoding("# coding: klingon\n", "s.events"), ScriptError);
  // codingDeclaration writes the very form declaredEncoding reads back, with its newline, as the
  // next line checks for 1252.
  EXPECT_EQ(codingDeclaration(932), "# coding: cp932\n");
  EXPECT_EQ(declaredEncoding(codingDeclaration(1252), "s.events"), 1252u);
}

struct SavedCase {
  const char* what;
  unsigned codePage;               // the game's; 0: none named
  // The page the file is saved in, given on the command line; nullopt when not given.
  std::optional<unsigned> option;  // --file-encoding
  std::string bytes;
  std::string text;
};

// A declaration outranks the game's page and the option, and a byte order mark outranks the
// option. The same two bytes therefore give either the 932 reading or the UTF-8 one, and no case
// leaves a note.
TEST(ScriptTextTest, AFileDeclaredOrNamedInACodePageIsReadInItWhateverElseItReadsAs) {
  // ﾊｲ in 932 is CA B2, which is valid UTF-8 too (U+02B2).
  const SavedCase cases[] = {
      {"declared, the game's code page", 932, std::nullopt, "# coding: cp932\n\xca\xb2",
       "# coding: cp932\n\xef\xbe\x8a\xef\xbd\xb2"},
      {"declared, no code page named", 0, std::nullopt, "# coding: cp932\n\xca\xb2",
       "# coding: cp932\n\xef\xbe\x8a\xef\xbd\xb2"},
      {"declared in another code page than the game's", 1252, std::nullopt,
       "# coding: cp932\n\xca\xb2", "# coding: cp932\n\xef\xbe\x8a\xef\xbd\xb2"},
      {"named by the option", 932, 932u, "\xca\xb2", "\xef\xbe\x8a\xef\xbd\xb2"},
      {"the declaration before the option", 932, 932u, "# coding: utf-8\n\xca\xb2",
       "# coding: utf-8\n\xca\xb2"},
      {"a byte order mark before the option", 932, 932u, "\xef\xbb\xbf\xca\xb2", "\xca\xb2"},
  };
  for (const SavedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.codePage);
    const ScriptText text = decodeScriptText(c.bytes, "s.events", page.get(), c.option);
    EXPECT_EQ(text.text, c.text);
    // The streamed message is built only when the expectation fails, that is when a note is
    // present, so the dereference never meets an empty note.
    EXPECT_FALSE(text.note) << noteText(*text.note);
  }
}

// When the bytes read both as UTF-8 and in the game's page, UTF-8 wins. The note sits at the first
// line that reads both ways, and names the declaration and the --file-encoding option that would
// choose 1252.
TEST(ScriptTextTest, AFileThatReadsTwoWaysIsReadAsUtf8WithANoteOnTheOther) {
  // é in UTF-8 is C3 A9, which is Ã© in 1252: 1252 has both readings.
  const auto page = codePage(1252);
  const ScriptText text = decodeScriptText("exit\ncaf\xc3\xa9\n", "s.events", page.get());
  EXPECT_EQ(text.text, "exit\ncaf\xc3\xa9\n");
  ASSERT_TRUE(text.note);
  EXPECT_EQ(text.note->line, 2u);
  for (const char* part : {"read as UTF-8", "'# coding: cp1252'", "--file-encoding cp1252"}) {
    EXPECT_NE(noteText(*text.note).find(part), std::string::npos) << noteText(*text.note);
  }
}

TEST(ScriptTextTest, ADeclarationThatCannotHoldIsNamedAtItsLine) {
  const auto page = codePage(932);
  const std::pair<std::string, std::string> cases[] = {
      {"# coding: utf-8\nexit\n\x95\x5c", "s.events:3: this line is not UTF-8 (\\x95), yet"},
      {"# coding: cp9999\n", "s.events:1: the file is saved in code page 9999: "},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      decodeScriptText(bytes, "s.events", page.get());
      ADD_FAILURE() << "read: " << message;
    } catch (const ScriptError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
    }
  }
}

TEST(ScriptTextTest, AFileInTheGamesCodePageGivesThePlugInItsOwnBytes) {
  // 932 holds these characters twice (NEC's and IBM's rows); their text alone
  // would become the other bytes (8754, FBFC, 81E6).
  const std::string duplicates = "\xfa\x4a\xee\xe0\x87\x9a";
  const std::string file = "# coding: cp932\nevent 1 \"" + duplicates +
                           "\" 0\ncomment quillmark_append_string: " + duplicates +
                           "\nexpect record\n| " + duplicates + "\n";
  const auto page = codePage(932);
  const ScriptText text = decodeScriptText(file, "s.events", page.get());
  // The decode records where text came from the file's own 932 bytes: three duplicated characters
  // on each of three lines give 9 ranges.
  EXPECT_EQ(text.kept.size(), 9u);
  const EventScript script = parseEventScript(
      text.text, "s.events", GameEncoding(page.get(), text.text, &text.kept, kEncodingOption));
  EXPECT_EQ(stepAs<EventStep>(script.steps.at(0)).eventLine().text, duplicates);
  EXPECT_EQ(stepAs<CommentStep>(script.steps.at(1)).parsed().rawText,
            "quillmark_append_string: " + duplicates);
  EXPECT_EQ(stepAs<ExpectRecordStep>(script.steps.at(2)).recordExpected().value(),
            duplicates + "\r\n");
  // The text without the file's bytes is the one the code page gives.
  EXPECT_EQ(gameBytes(text.text.substr(text.kept[0].at, text.kept[0].length), page.get()),
            "\x87\x54");
}

}  // namespace
}  // namespace quillmark::harness

namespace quillmark::harness {
namespace {

// A file read and its first event's string given to the plug-in: the
// bytes, the note at the script's start (its id, line and words), or the
// refusal.
struct Read {
  // Stays nullopt when the read is refused or the script has no event step.
  std::optional<std::string> bytes;
  std::string noteId;
  std::size_t noteLine = 0;
  std::string noteWords;
  std::string refusal;
};

// Runs the file through the same path as the tests above. It decodes the file, records any note,
// parses the text with GameEncoding and the kept ranges, and takes the event's string. A
// ScriptError at either stage ends up in `refusal` instead of propagating.
Read readAndRun(const std::string& file, const CodePage* game) {
  Read read;
  try {
    const ScriptText text = decodeScriptText(file, "s.events", game);
    if (text.note) {
      read.noteId = std::string(text.note->remark.id);
      read.noteLine = text.note->line;
      read.noteWords = noteText(*text.note);
    }
    const EventScript script = parseEventScript(
        text.text, "s.events", GameEncoding(game, text.text, &text.kept, kEncodingOption));
    for (const std::unique_ptr<Step>& step : script.steps) {
      // Each event step overwrites the last, so a script with several events keeps the last one's
      // string.
      if (isStep<EventStep>(step)) read.bytes = stepAs<EventStep>(step).eventLine().text;
    }
  } catch (const ScriptError& e) {
    read.refusal = e.what();
  }
  return read;
}

struct FindingCase {
  const char* what;
  unsigned game;  // the game's code page (--encoding, or what a declaration names); 0: none
  std::string file;
  // nullopt means the case expects a refusal, and then `told` is searched in the refusal instead
  // of the note.
  std::optional<std::string> bytes;  // what the plug-in gets; nullopt: refused
  std::vector<std::string> told;     // words of the note, or of the refusal
  std::string noteId = {};           // the note's id, at line 1 where it is a disagreement
};

// 許 in 950 is B3 5C, 淺 in 936 9C 5C: their second byte is the backslash.
TEST(ScriptTextTest, EachFileIsReadAsItsAuthorSavedIt) {
  const std::string made(kMadeScriptLine);
  const FindingCase cases[] = {
      {"a script the harness wrote: made-from line, then the declaration on line 2",
       936,
       made + "# coding: cp936\nevent 101 \"\x9c\x5c\" 0\n",
       "\x9c\x5c",
       {}},
      {"the same in 932",
       932,
       made + "# coding: cp932\nevent 101 \"\x95\x5c\" 0\n",
       "\x95\x5c",
       {}},
      {"line 2 declares only after a comment or blank line 1",
       0,
       "title\n# coding: cp936\nevent 101 \"x\" 0\n",
       "x",
       {}},
      {"an Emacs mode line with no blank before coding",
       932,
       "# -*- mode: text;coding: cp932 -*-\nevent 101 \"\x95\x5c\" 0\n",
       "\x95\x5c",
       {}},
      {"a byte order mark and a utf-8 declaration agree",
       0,
       "\xef\xbb\xbf# coding: utf-8\nevent 101 \"\xe8\xa8\xb1\" 0\n",
       "\xe8\xa8\xb1",
       {}},
      {"undeclared 950, no code page: refused, naming 950",
       0,
       "title\nevent 101 \"\xb3\x5c\" 0\n",
       std::nullopt,
       {"s.events:2: ", "\\xb3\\x5c", "950", "'\xe8\xa8\xb1'", "# coding: cp"}},
      {"undeclared 936, no code page: refused, naming 936",
       0,
       "title\nevent 101 \"\x9c\x5c\" 0\n",
       std::nullopt,
       {"s.events:2: ", "\\x9c\\x5c", "936", "# coding: cp"}},
      {"UTF-8 under a 936 declaration: read as declared, and said at line 1",
       936,
       "# coding: cp936\nevent 101 \"\xe4\xbd\xa0\xe5\xa5\xbd\" 0\n",
       "\xe4\xbd\xa0\xe5\xa5\xbd",
       {"line 1's declaration says cp936", "\xe4\xbd\xa0\xe5\xa5\xbd", "declare utf-8"},
       "script-encodings-disagree"},
      {"UTF-8 that is no text of the declared code page: read as UTF-8, and said",
       936,
       "# coding: cp936\nevent 101 \"\xc3\xa9\xe2\x82\xac\" 0\n",
       "\xa8\xa6\x80",
       {"cp936", "UTF-8"},
       "script-encodings-disagree"},
      {"a byte order mark and a 950 declaration: the mark, and said at line 1",
       950,
       "\xef\xbb\xbf# coding: cp950\nevent 101 \"\xe8\xa8\xb1\" 0\n",
       "\xb3\x5c",
       {"cp950", "byte order mark", "UTF-8"},
       "script-encodings-disagree"},
      {"932's half-width katakana, UTF-8 too, named 932: the 932 reading",
       932,
       "title\nevent 101 \"\xca\xb2\" 0\n",
       "\xca\xb2",
       {"\xef\xbe\x8a\xef\xbd\xb2", "932 lacks"},
       "script-read-in-code-page"},
      {"a message shows the file's own character, not another reading's bytes",
       936,
       "# coding: cp936\n\xa3\xa3 x\n",
       std::nullopt,
       {"unknown step \"\xef\xbc\x83\""}},
      {"text both readings' code page has: UTF-8, with a note",
       1252,
       "title\nevent 101 \"caf\xc3\xa9\" 0\n",
       "caf\xe9",
       {"read as UTF-8"},
       "script-reads-two-ways"},
  };
  // Each case checks the bytes or refusal, the note's id, and the words the author is told.
  for (const FindingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = codePage(c.game);
    const Read read = readAndRun(c.file, page.get());
    EXPECT_EQ(read.bytes, c.bytes) << read.refusal;
    EXPECT_EQ(read.noteId, c.noteId) << read.noteWords;
    if (c.noteId == "script-encodings-disagree") {
      EXPECT_EQ(read.noteLine, 1u);
    }
    // Words are looked for in the note when bytes are expected, else in the refusal.
    const std::string& words = c.bytes ? read.noteWords : read.refusal;
    for (const std::string& part : c.told) {
      EXPECT_NE(words.find(part), std::string::npos) << part << " in: " << words;
    }
    // No case may produce an escape error, so a 0x5C that is a second byte in 932, 936 or 950
    // never reaches the escape parser as a backslash.
    EXPECT_EQ(read.refusal.find("unknown escape"), std::string::npos) << read.refusal;
  }
}

}  // namespace
}  // namespace quillmark::harness
