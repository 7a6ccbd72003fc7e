// The reading rule over the whole class: random texts from each code page of
// the table (its double-byte characters whose second byte is a backslash or
// a vertical bar, 932's half-width katakana and NEC and IBM rows, the euro
// sign), saved every way an author saves them, run with and without the
// game's code page named: the plug-in gets the game's bytes, or the refusal
// names the code page the file is in. A fixed seed, so a failure is found
// again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/harness/step_of.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/read/code_pages.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/steps/event.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

using namespace std::string_literals;

// Characters every code page's repertoire is drawn from: its own bytes, with
// those the class is known to break on given a larger share.
class Repertoire {
 public:
  explicit Repertoire(const CodePage& page, bool doubleByte) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) add(page, std::string(1, static_cast<char>(b)));
    if (!doubleByte) return;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        add(page, std::string{static_cast<char>(lead), static_cast<char>(trail)});
      }
    }
  }

  // Random characters of the code page, as its bytes: some plain ASCII
  // letters among them, never a quote, a backslash alone or a line end.
  std::string text(std::mt19937& random) const {
    std::string out;
    const std::size_t count = 1 + random() % 8;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned pick = random() % 8;
      const std::vector<std::string>& from = pick == 0 && !syntaxTrails_.empty() ? syntaxTrails_
                                             : pick == 1 && !special_.empty()    ? special_
                                             : pick == 2                         ? ascii_
                                                                                 : all_;
      out += from[random() % from.size()];
    }
    return out;
  }

 private:
  void add(const CodePage& page, const std::string& bytes) {
    const std::optional<std::string> text = page.decode(bytes);
    if (!text || firstUtf8Character(*text).length != text->size()) return;
    // Characters an author types: no C1 control (Windows's reading of a
    // byte a single-byte code page leaves undefined), no user-defined row.
    const char32_t c = firstUtf8Character(*text).codePoint;
    if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF)) return;
    all_.push_back(bytes);
    if (bytes.size() == 2 && (bytes[1] == '\\' || bytes[1] == '|')) syntaxTrails_.push_back(bytes);
    // The euro sign, half-width katakana, and characters held twice (932's
    // NEC and IBM rows), whose text alone gives other bytes.
    if (c == 0x20AC || (c >= 0xFF61 && c <= 0xFF9F) || page.encode(*text) != bytes) {
      special_.push_back(bytes);
    }
  }

  std::vector<std::string> all_;
  std::vector<std::string> syntaxTrails_;
  std::vector<std::string> special_;
  const std::vector<std::string> ascii_{"a", "Z", "7", " "};
};

std::string utf16(std::string_view utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    utf8.remove_prefix(c.length);
    const auto unit = [&](char32_t u) {
      const char high = static_cast<char>(u >> 8);
      const char low = static_cast<char>(u & 0xFF);
      out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    if (c.codePoint >= 0x10000) {
      unit(0xD800 + ((c.codePoint - 0x10000) >> 10));
      unit(0xDC00 + ((c.codePoint - 0x10000) & 0x3FF));
    } else {
      unit(c.codePoint);
    }
  }
  return out;
}

enum class Saved { ansiDeclared, ansi, utf8, utf8Marked, utf16Le, utf16Be };

// What the plug-in gets for the event's string, or the refusal's words.
struct Outcome {
  std::optional<std::string> bytes;
  std::string refusal;
};

Outcome run(const std::string& file, const CodePage* game) {
  try {
    const ScriptText text = decodeScriptText(file, "s.events", game);
    const EventScript script = parseEventScript(
        text.text, "s.events", GameEncoding(game, text.text, &text.kept, kEncodingOption));
    for (const std::unique_ptr<Step>& step : script.steps) {
      if (isStep<EventStep>(step)) return {stepAs<EventStep>(step).eventLine().text, {}};
    }
    return {std::nullopt, "no event step"};
  } catch (const ScriptError& e) {
    return {std::nullopt, e.what()};
  }
}

TEST(ReadingRuleTest, EveryWayOfSavingEveryCodePagesTextGivesTheGameItsBytes) {
  constexpr int kTextsPerCodePage = 60;
  std::mt19937 random(20261216);
  for (const CodePageRow& row : codePageTable()) {
    const std::shared_ptr<const CodePage> page = openCodePage(row.number);
    const Repertoire repertoire(*page, row.doubleByte);
    const std::string declaration = codingDeclaration(row.number);
    for (int n = 0; n < kTextsPerCodePage; ++n) {
      const std::string own = repertoire.text(random);  // the code page's bytes
      const std::string text = page->decode(own).value();
      // The bytes the game gets for the text typed as characters.
      const std::string game = page->encode(text).value();
      const std::string ansi = "title\nevent 101 \"" + own + "\" 0\n";
      const std::string typed = "title\nevent 101 \"" + text + "\" 0\n";
      const bool alsoUtf8 = firstNonUtf8(ansi) == std::string_view::npos;
      for (const Saved saved : {Saved::ansiDeclared, Saved::ansi, Saved::utf8, Saved::utf8Marked,
                                Saved::utf16Le, Saved::utf16Be}) {
        const std::string file = saved == Saved::ansiDeclared ? declaration + ansi
                                 : saved == Saved::ansi       ? ansi
                                 : saved == Saved::utf8       ? typed
                                 : saved == Saved::utf8Marked
                                     ? "\xef\xbb\xbf" + typed
                                     : utf16(typed, saved == Saved::utf16Be);
        for (const bool named : {true, false}) {
          SCOPED_TRACE(std::to_string(row.number) + " saved " +
                       std::to_string(static_cast<int>(saved)) + (named ? " named" : " not named") +
                       ": " + quotedBytes(own));
          // Without --encoding the command takes the game's code page from
          // the declaration.
          const CodePage* gamePage = named || saved == Saved::ansiDeclared ? page.get() : nullptr;
          const Outcome got = run(file, gamePage);
          if (saved == Saved::ansiDeclared) {
            EXPECT_EQ(got.bytes, own) << got.refusal;
          } else if (saved == Saved::ansi && named) {
            // A file that is UTF-8 too is read so where the game's code page
            // has its every character.
            const bool asUtf8 = alsoUtf8 && page->encode(ansi) &&
                                page->decode(*page->encode(ansi)) == ansi &&
                                page->decode(ansi) != ansi;
            EXPECT_EQ(got.bytes, asUtf8 ? page->encode(own) : own) << got.refusal;
          } else if (saved == Saved::ansi) {
            if (alsoUtf8) {
              EXPECT_EQ(got.bytes, own) << got.refusal;
            } else if (got.bytes) {
              EXPECT_EQ(got.bytes, own);  // as they are
            } else {
              EXPECT_NE(got.refusal.find(std::to_string(row.number)), std::string::npos)
                  << got.refusal;
              EXPECT_NE(got.refusal.find("# coding: cp"), std::string::npos) << got.refusal;
            }
          } else {
            EXPECT_EQ(got.bytes, named ? game : text) << got.refusal;
          }
        }
      }
    }
  }
}

// A script --script-from-record writes, to standard output (the declaration
// on line 1) or with --script-out (on line 2, after the line that says what
// made it), run with no option: the game's code page is the one it declares,
// and the plug-in gets the record's bytes again.
TEST(ReadingRuleTest, AScriptTheHarnessWritesReadsBackAsItselfInEveryCodePage) {
  constexpr int kRecordsPerCodePage = 20;
  std::mt19937 random(20261217);
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / "reading-rule-record.txt";
  for (const CodePageRow& row : codePageTable()) {
    const std::shared_ptr<const CodePage> page = openCodePage(row.number);
    const Repertoire repertoire(*page, row.doubleByte);
    for (int n = 0; n < kRecordsPerCodePage; ++n) {
      const std::string own = repertoire.text(random);
      {
        std::ofstream out(file, std::ios::binary);
        out << "EventCommand type: 101\r\nString parameter: \"" << own
            << "\"\r\nNumber parameters:\r\n1: 0\r\n\r\n";
      }
      const ScriptFromRecord made =
          scriptFromRecordFile(file.string(), TextDisplay::decoding(page), page.get());
      for (const std::string& script : {made.script, std::string(kMadeScriptLine) + made.script}) {
        SCOPED_TRACE(std::to_string(row.number) + ": " + quotedBytes(own) + "\n" + script);
        const std::optional<unsigned> declared = declaredEncoding(script, "s.events");
        ASSERT_EQ(declared, row.number);
        const std::shared_ptr<const CodePage> game = openCodePage(*declared);
        const Outcome got = run(script, game.get());
        EXPECT_EQ(got.bytes, own) << got.refusal;
      }
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quillmark::harness
