// How the harness shows the author's bytes beyond ASCII: which UTF-8 is shown
// as text, what a code page decodes to, and that shown text reads back.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/tools/harness/step_of.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/steps/comment.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/exit.h"
#include "tools/harness/steps/expect_line.h"
#include "tools/harness/steps/expect_record.h"
#include "tools/harness/steps/folder.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/steps/title.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

struct ShownCase {
  const char* what;
  std::string bytes;
  std::string shown;
};

const ShownCase kUtf8Cases[] = {
    {"two bytes", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"three bytes, the smallest", "\xe0\xa0\x80", "\xe0\xa0\x80"},
    {"four bytes", "\xf0\x9f\x8e\xad", "\xf0\x9f\x8e\xad"},
    {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"beyond the last code point", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"overlong two bytes", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"cut short, then ASCII", "\xe5\xa0x", "\\xe5\\xa0x"},
    {"cut short at the end", "\xe5\xa0", "\\xe5\\xa0"},
    {"a lone continuation byte", "\x80", "\\x80"},
    {"a C1 control", "\xc2\x85", "\\xc2\\x85"},
    {"right-to-left override", "\xe2\x80\xae", "\\xe2\\x80\\xae"},
    {"byte order mark", "\xef\xbb\xbf", "\\xef\\xbb\\xbf"},
    {"no-break space, which looks like a blank", "\xc2\xa0", "\\xc2\\xa0"},
    {"the first character after it", "\xc2\xa1", "\xc2\xa1"},
    {"zero-width space", "\xe2\x80\x8b", "\\xe2\\x80\\x8b"},
    {"soft hyphen", "\xc2\xad", "\\xc2\\xad"},
    // The look-alikes the script checks name: of a blank or of nothing kept
    // escaped, of a visible character shown.
    {"en quad, the first space of other widths", "\xe2\x80\x80", "\\xe2\\x80\\x80"},
    {"hair space, the last", "\xe2\x80\x8a", "\\xe2\\x80\\x8a"},
    {"medium mathematical space", "\xe2\x81\x9f", "\\xe2\\x81\\x9f"},
    {"word joiner", "\xe2\x81\xa0", "\\xe2\\x81\\xa0"},
    {"narrow no-break space", "\xe2\x80\xaf", "\\xe2\\x80\\xaf"},
    {"ideographic space", "\xe3\x80\x80", "\\xe3\\x80\\x80"},
    {"a hyphen, which is seen", "\xe2\x80\x90", "\xe2\x80\x90"},
    {"a full-width letter, which is seen", "\xef\xbd\x91", "\xef\xbd\x91"},
    {"left-to-right mark", "\xe2\x80\x8e", "\\xe2\\x80\\x8e"},
    {"an invisible operator", "\xe2\x81\xa1", "\\xe2\\x81\\xa1"},
    {"ASCII escapes as before", "\\\"\t", "\\\\\\\"\\t"},
};

TEST(TextDisplayTest, ValidUtf8OfPrintableCharactersIsShownAsText) {
  const TextDisplay display;
  for (const ShownCase& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(display.quoted(c.bytes), "\"" + c.shown + "\"");
  }
}

TEST(TextDisplayTest, ShownTextReadsBackAsTheSameBytes) {
  const TextDisplay display;
  for (const ShownCase& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    const EventScript script = parseEventScript("event 1 " + display.quoted(c.bytes), "s.events");
    EXPECT_EQ(stepAs<EventStep>(script.steps[0]).eventLine().text, c.bytes);
  }
}

TEST(TextDisplayTest, EscapingNonAsciiEscapesValidUtf8Too) {
  EXPECT_EQ(TextDisplay::escapingNonAscii().quoted("caf\xc3\xa9"), "\"caf\\xc3\\xa9\"");
  EXPECT_EQ(quotedBytes("caf\xc3\xa9"), "\"caf\\xc3\\xa9\"");
}

TEST(TextDisplayTest, ACodePageIsDecodedByTheSystem) {
  struct CodePageCase {
    unsigned codePage;
    std::string bytes;
    std::string shown;
  };
  const CodePageCase cases[] = {
      {1252, "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
      {1252, "lacking \x81", "lacking \\x81"},
      {932, "\x82\xa0", "\xe3\x81\x82"},
      {932, "\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},
      {932, "cut \x82", "cut \\x82"},
      {932, "\x95\x5c\x83\x5c", "\xe8\xa1\xa8\xe3\x82\xbd"},
      // Held twice in the code page, and encoded as the other of the two: all
      // of its bytes escaped, its ASCII second byte too.
      {932, "\xed\x40", "\\xed\\x40"},
      {932, "I \xfa\x4a", "I \\xfa\\x4a"},
      // The ideographic space, kept escaped as a blank that looks like ASCII's.
      {932,
       "a\x81\x40"
       "b",
       "a\\x81\\x40b"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.shown);
    const auto codePage = std::make_shared<const CodePage>(c.codePage);
    const TextDisplay display = TextDisplay::decoding(codePage);
    EXPECT_EQ(display.quoted(c.bytes), "\"" + c.shown + "\"");
    // What is shown, read in the same code page, gives the same bytes back.
    const EventScript script =
        parseEventScript("event 1 " + display.quoted(c.bytes), "s.events", codePage.get());
    EXPECT_EQ(stepAs<EventStep>(script.steps[0]).eventLine().text, c.bytes);
  }
}

// An author's text a warning names shows the look-alikes of visible ASCII as
// themselves, in whichever display, and only those: a look-alike of nothing
// stays escaped, and so does a character held twice in the code page.
TEST(TextDisplayTest, AWarningShowsTheLookAlikesItNames) {
  struct LookAlikeCase {
    const char* what;
    unsigned codePage;  // 0: none
    std::string bytes;
    std::string shown;
  };
  const LookAlikeCase cases[] = {
      {"ideographic space in 932", 932,
       "a\x81\x40"
       "b",
       "a\xe3\x80\x80"
       "b"},
      {"held twice in 932", 932, "\xfa\x4a\x81\x40", "\\xfa\\x4a\xe3\x80\x80"},
      {"ideographic space in UTF-8", 0, "\xe3\x80\x80", "\xe3\x80\x80"},
      {"zero-width space in UTF-8", 0, "\xe2\x80\x8b", "\\xe2\\x80\\x8b"},
  };
  for (const LookAlikeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TextDisplay display = c.codePage == 0 ? TextDisplay() : TextDisplay::decoding(c.codePage);
    EXPECT_EQ(display.quoted(AuthorText{c.bytes, true}), "\"" + c.shown + "\"");
  }
}

TEST(TextDisplayTest, ACodePageTheSystemLacksIsRefused) {
  EXPECT_THROW(TextDisplay::decoding(1), std::invalid_argument);
}

TEST(TextDisplayTest, TextIsCutOnlyBetweenCharacters) {
  struct CutCase {
    unsigned codePage;  // 0: UTF-8
    std::string bytes;
    std::size_t at;
    std::size_t before;
    std::size_t after;
  };
  const CutCase cases[] = {
      // 表 is 95 5C: byte 1 is a second byte, though it is a backslash.
      {932, "\x95\x5c\x95\x5c", 1, 0, 2},
      {932, "\x95\x5c\x95\x5c", 2, 2, 2},
      {932, "a\x81\x40", 2, 1, 3},
      {932, "\xb1\xb1", 1, 1, 1},  // half-width katakana take one byte
      {932, "cut \x82", 5, 5, 5},
      {932, "ab", 9, 2, 2},
      {0, "\xe8\xa1\xa8x", 2, 0, 3},
      {0, "\xe8\xa1\xa8x", 3, 3, 3},
      {0, "\xe8\xa1x", 1, 1, 1},  // bytes that are no character stand alone
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " at " + std::to_string(c.at));
    const TextDisplay display = c.codePage == 0 ? TextDisplay() : TextDisplay::decoding(c.codePage);
    EXPECT_EQ(display.cutBefore(c.bytes, c.at), c.before);
    EXPECT_EQ(display.cutAfter(c.bytes, c.at), c.after);
  }
}

}  // namespace
}  // namespace quillmark::harness
