// Look-alikes of ASCII as a class: every character an East Asian input method
// types for an ASCII one, wherever the script's syntax expects that ASCII
// character, is named at its line with its code point and what to type; what
// it offers to type passes the checks itself; and the same character in a
// string's text or a comment's free text is no mistake. The rows are
// generated over the blocks the input methods type from, beside rows for the
// slips the trials met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/comment_commands.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/steps/script.h"
#include "tools/harness/text/look_alike.h"
#include "tools/harness/text/remark_text.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// What the harness says of a one-line script with no plug-in: the error that
// refuses the line, or each warning its text gives (as --check shows them).
std::vector<std::string> said(const std::string& line) {
  std::vector<std::string> out;
  try {
    const EventScript script = parseEventScript(line, "s.events");
    for (const StepWarning& warning : scriptWarnings(script)) {
      out.push_back(remarkLine(warning.remark, TextDisplay()));
    }
  } catch (const ScriptError& e) {
    out.emplace_back(e.what());
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string utf8(char32_t codePoint) {
  std::string out;
  appendUtf8(out, codePoint);
  return out;
}

// What a message offers to type: a warning's type "..." (in the transcript's
// escapes), or a refusal's type '...' (as it is); none where it offers nothing.
std::optional<std::string> offeredFix(const std::string& message) {
  if (const std::size_t at = message.rfind("type '"); at != std::string::npos) {
    const std::size_t start = at + 6;
    return message.substr(start, message.rfind('\'') - start);
  }
  const std::size_t at = message.rfind("type \"");
  if (at == std::string::npos) return std::nullopt;
  std::string fix;
  for (std::size_t i = at + 6; i < message.size() && message[i] != '"'; ++i) {
    if (message[i] == '\\' && message[i + 1] == 'x') {
      fix += static_cast<char>(std::stoi(message.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      if (message[i] == '\\') ++i;
      fix += message[i];
    }
  }
  return fix;
}

// A look-alike where the syntax expects its ASCII: the line, and the piece of
// it that what the harness offers to type stands for.
struct Slip {
  std::string line;
  std::string piece;
};

// The first command of the engine's whose name has the letter after the
// prefix all of them share: its name with the look-alike in the letter's
// place, and the rest of a comment that it reads whole; none when no name
// has it.
std::optional<std::pair<std::string, std::string>> commandWith(char letter, const std::string& c) {
  for (const CommentCommand& command : commentCommands()) {
    std::string word(command.name);
    const std::size_t at = word.find(letter, kCommandPrefix.size());
    if (at == std::string::npos) continue;
    word.replace(at, 1, c);
    std::string rest;
    if (command.name == kAppendStringName) rest = ": Hi";
    int most = 0;
    for (std::int32_t count = 0; count <= 3; ++count)
      most = std::max(most, command.numbersRead(count));
    for (int i = 1; i <= most; ++i) rest += (i == 1 ? ": " : ", ") + std::to_string(i);
    return std::pair{word, rest};
  }
  return std::nullopt;
}

// Each place in a script's syntax where the ASCII a look-alike stands for is
// expected, with the look-alike there.
std::vector<Slip> placesOf(const std::string& c, const std::string& ascii) {
  std::vector<Slip> slips;
  const auto in = [&](std::string before, const std::string& piece, const std::string& after) {
    slips.push_back({before + piece + after, piece});
  };
  if (ascii.size() == 1 && ascii[0] >= 'a' && ascii[0] <= 'z') {
    // A letter of each step word that has it, else of a command word.
    const std::pair<std::string_view, std::string_view> kSteps[] = {
        {"title", ""},
        {"comment", " quillmark_stop_record"},
        {"event", " 101 \"\" 0"},
        {"expect", " no record"},
        {"exit", ""},
        {"folder", " present"},
    };
    bool placed = false;
    for (const auto& [step, rest] : kSteps) {
      if (const std::size_t at = step.find(ascii[0]); at != std::string_view::npos) {
        std::string word(step);
        word.replace(at, 1, c);
        in("", word, std::string(rest));
        placed = true;
      }
    }
    if (!placed) {
      if (const auto command = commandWith(ascii[0], c)) {
        in("comment ", command->first, command->second);
      }
    }
  }
  if (ascii.size() == 1 && ascii[0] >= 'A' && ascii[0] <= 'Z') {
    // A capital for a command's own letter, which is matched exactly.
    const char lower = static_cast<char>(ascii[0] - 'A' + 'a');
    if (const auto command = commandWith(lower, c)) in("comment ", command->first, command->second);
  }
  if (ascii == "_" || ascii == "-" || ascii == ".") {
    in("comment ", "quillmark" + c + "stop_record", "");
  }
  if (ascii == " ") {
    in("", "comment" + c + "quillmark_overwrite_next", "");
    in("", "event" + c + "101", " \"\" 0");
    in("comment ", "quillmark_stop" + c + "record", "");
    in("", c + "comment", " quillmark_stop_record");
    in("", c + "#", " 备注");
  }
  if (ascii == "#") in("", c, " 备注");
  if (ascii == "\"" || ascii == "'") in("event 101 ", c + "你好" + c, " 0");
  if (ascii == "\"") in("event 101 ", "\"你好" + c, " 0");
  if (ascii == ":" || ascii == ";") in("comment ", "quillmark_set_index" + c, " 3");
  if (ascii.size() == 1 && ascii[0] >= '0' && ascii[0] <= '9') {
    in("comment quillmark_set_index: ", "1" + c, "");
    in("event ", "10" + c, " \"\" 0");
  }
  if (!ascii.empty() && ascii.find_first_not_of("0123456789") == std::string::npos) {
    // A digit or a numeral alone, whatever the number it writes.
    in("comment quillmark_set_index: ", c, "");
  }
  if (ascii == "-" || ascii == "+") {
    in("comment quillmark_set_index: ", c + "5", "");
    if (ascii == "-") in("event 101 \"\" ", c + "5", "");
  }
  if (ascii == ".") in("comment quillmark_set_index: ", "2" + c + "0", "");
  if (ascii == ",") {
    in("comment quillmark_add_param: ", "2" + c + "250", "");
    in("comment quillmark_add_param: ", "3" + c + "7", "");
    in("comment quillmark_set_index: ", "2" + c + "250", "");
  }
  return slips;
}

struct Block {
  char32_t first;
  char32_t last;
};

// The blocks an East Asian input method types from instead of ASCII: the
// full-width forms, the CJK symbols and punctuation, the general
// punctuation's dashes and quotes, the yen and won signs, the numerals.
constexpr Block kBlocks[] = {
    {0xFF01, 0xFF5E}, {0xFF61, 0xFF64}, {0xFFE5, 0xFFE6}, {0x3000, 0x303F}, {0x2010, 0x201F},
    {0x2032, 0x2033}, {0x00A5, 0x00A5}, {0x20A9, 0x20A9}, {0x4E00, 0x4E00}, {0x4E8C, 0x4E8C},
    {0x4E09, 0x4E09}, {0x56DB, 0x56DB}, {0x4E94, 0x4E94}, {0x516D, 0x516D}, {0x4E03, 0x4E03},
    {0x516B, 0x516B}, {0x4E5D, 0x4E5D}, {0x5341, 0x5341}, {0x767E, 0x767E}, {0x5343, 0x5343},
    {0x4E07, 0x4E07},
};

std::vector<char32_t> blockCharacters() {
  std::vector<char32_t> out;
  for (const Block& block : kBlocks) {
    for (char32_t c = block.first; c <= block.last; ++c) out.push_back(c);
  }
  return out;
}

TEST(LookAlikesTest, EveryFullWidthFormAndNumeralStandsForASCII) {
  for (const char32_t c : blockCharacters()) {
    const bool fullWidth = c >= 0xFF01 && c <= 0xFF5E;
    const bool numeral = c >= 0x4E00;
    if (!fullWidth && !numeral) continue;
    const std::optional<LookAlike> alike = lookAlike(c);
    ASSERT_TRUE(alike) << codePointName(c);
    if (fullWidth) {
      EXPECT_EQ(alike->ascii, std::string(1, static_cast<char>(c - 0xFEE0)));
    }
  }
}

// Each look-alike where its ASCII is expected is named at its line, with its
// code point; what the harness offers to type there passes the checks.
TEST(LookAlikesTest, AreNamedAtTheirLineWhereverTheSyntaxExpectsTheirASCII) {
  std::size_t slipsSeen = 0;
  for (const char32_t c : blockCharacters()) {
    const std::optional<LookAlike> alike = lookAlike(c);
    if (!alike) continue;
    for (const Slip& slip : placesOf(utf8(c), alike->ascii)) {
      ++slipsSeen;
      const std::string where = codePointName(c) + " in " + slip.line;
      const std::vector<std::string> messages = said(slip.line);
      const std::string all = joined(messages);
      EXPECT_NE(all.find(codePointName(c) + " " + alike->name), std::string::npos)
          << where << ": " << all;
      EXPECT_TRUE(all.starts_with("s.events:1:") || all.starts_with("warning[")) << where;
      std::size_t fixes = 0;
      for (const std::string& message : messages) {
        const std::optional<std::string> fix = offeredFix(message);
        if (!fix) continue;
        ++fixes;
        std::string fixed = slip.line;
        fixed.replace(fixed.find(slip.piece), slip.piece.size(), *fix);
        EXPECT_EQ(joined(said(fixed)), "") << where << ": typed as offered, " << fixed;
      }
      EXPECT_EQ(fixes, 1u) << where << ": " << all;
    }
  }
  EXPECT_GT(slipsSeen, 200u);
}

// The other fixes offered in ASCII pass the checks too: what to type for a
// number with thousands separators, a semicolon for the colon.
TEST(LookAlikesTest, OtherOfferedFixesPassTheChecks) {
  const Slip kSlips[] = {
      {"comment quillmark_add_param: 1,000", "1,000"},
      {"comment quillmark_add_param: 100,000", "100,000"},
      {"comment quillmark_add_param: 2, 1,500", "1,500"},
      {"comment quillmark_append_number: -12,345,678", "-12,345,678"},
      {"comment quillmark_set_index: +1,000", "+1,000"},
      {"comment quillmark_set_index; 3", "quillmark_set_index;"},
      {"comment quillmark_append_string;  text", "quillmark_append_string;"},
  };
  for (const Slip& slip : kSlips) {
    const std::vector<std::string> messages = said(slip.line);
    ASSERT_EQ(messages.size(), 1u) << slip.line;
    const std::optional<std::string> fix = offeredFix(messages[0]);
    ASSERT_TRUE(fix) << messages[0];
    std::string fixed = slip.line;
    fixed.replace(fixed.find(slip.piece), slip.piece.size(), *fix);
    EXPECT_EQ(joined(said(fixed)), "") << slip.line << ": typed as offered, " << fixed;
  }
}

// The same characters in a string's text, a comment's free text, the text of
// quillmark_append_string and a remark line are the author's text, as meant.
TEST(LookAlikesTest, AreNoMistakeInTheAuthorsOwnText) {
  for (const char32_t code : blockCharacters()) {
    const std::string c = utf8(code);
    for (const std::string& line :
         {"event 101 \"a" + c + "b\" 0", "comment a" + c + "b " + c, "# a" + c + "b",
          "comment quillmark_append_string: a" + c + "b"}) {
      EXPECT_EQ(joined(said(line)), "") << codePointName(code) << " in " << line;
    }
  }
}

// The slips that trials met, each with the whole message said.
struct NamedSlip {
  const char* line;
  const char* message;
};

const NamedSlip kNamedSlips[] = {
    {"comment quillmark_add_param: 2\xef\xbc\x8c"
     "250",
     "warning[parameter-look-alikes]: parameter 1 \"2，250\" is no number, so the host passes 0: "
     "it holds \"，\" (U+FF0C full-width comma) where ASCII is needed; type \"2, 250\""},
    {"comment quillmark_add_param: 2\xe3\x80\x81"
     "250",
     "warning[parameter-look-alikes]: parameter 1 \"2、250\" is no number, so the host passes 0: "
     "it holds \"、\" (U+3001 ideographic comma) where ASCII is needed; type \"2, 250\""},
    {"comment quillmark_set_index: 2\xef\xbc\x8c"
     "250",
     "warning[parameter-look-alikes]: parameter 1 \"2，250\" is no number, so the host passes 0: "
     "it holds \"，\" (U+FF0C full-width comma) where ASCII is needed; type \"2250\""},
    {"comment quillmark_set_index: 三",
     "warning[parameter-look-alikes]: parameter 1 \"三\" is no number, so the host passes 0: it "
     "holds \"三\" (U+4E09 ideographic numeral three) where ASCII is needed; type \"3\""},
    {"comment quillmark_set_index: 三十五",
     "warning[parameter-look-alikes]: parameter 1 \"三十五\" is no number, so the host passes 0: "
     "it holds \"三\" (U+4E09 ideographic numeral three), \"十\" (U+5341 ideographic numeral ten) "
     "and \"五\" (U+4E94 ideographic numeral five) where ASCII is needed; type \"35\""},
    {"comment quillmark_add_param: 一, 二千〇二十六",
     "warning[parameter-look-alikes]: parameter 1 \"一\" is no number, so the host passes 0: it "
     "holds \"一\" (U+4E00 ideographic numeral one) where ASCII is needed; type \"1\"\n"
     "warning[parameter-look-alikes]: parameter 2 \"二千〇二十六\" is no number, so the host "
     "passes 0: it holds \"二\" (U+4E8C ideographic numeral two), \"千\" (U+5343 ideographic "
     "numeral thousand), \"〇\" (U+3007 ideographic number zero) and 2 more where ASCII is "
     "needed; type \"2026\""},
    {"comment quillmark_set_index: 2\xe3\x80\x82"
     "5",
     "warning[parameter-look-alikes]: parameter 1 \"2。5\" is no number, so the host passes 0: it "
     "holds \"。\" (U+3002 ideographic full stop) where ASCII is needed; type \"2.5\""},
    {"event 101 “你好” 0",
     "s.events:1: event: the string parameter, in double quotes, must follow the code: it holds "
     "\"“\" (U+201C left double quotation mark) and \"”\" (U+201D right double quotation mark) "
     "where ASCII is needed; type '\"你好\"'"},
    {"event 101 \"你好” 0",
     "s.events:1: event: the string parameter has no closing double quote: it holds \"”\" "
     "(U+201D right double quotation mark) where ASCII is needed; type '\"你好\"'"},
    {"event 101 「你好」 0",
     "s.events:1: event: the string parameter, in double quotes, must follow the code: it holds "
     "\"「\" (U+300C left corner bracket) and \"」\" (U+300D right corner bracket) where ASCII is "
     "needed; type '\"你好\"'"},
    {"＃ 备注",
     "s.events:1: unknown step \"＃\": it holds \"＃\" (U+FF03 full-width number "
     "sign) where ASCII is needed; type '#' for a remark line"},
    {"comment\xe3\x80\x80quillmark_overwrite_next",
     "s.events:1: unknown step \"comment\\xe3\\x80\\x80quillmark_overwrite_next\": it holds "
     "\"\xe3\x80\x80\" (U+3000 ideographic space) where ASCII is needed; type 'comment "
     "quillmark_overwrite_next'"},
    {"\xe3\x80\x80# 备注",
     "s.events:1: unknown step \"\\xe3\\x80\\x80#\": it holds \"\xe3\x80\x80\" (U+3000 ideographic "
     "space) where ASCII is needed; type '#' for a remark line"},
    {"  \xe3\x80\x80",
     "s.events:1: unknown step \"\\xe3\\x80\\x80\": it holds \"\xe3\x80\x80\" (U+3000 ideographic "
     "space) where ASCII is needed; a blank line holds ASCII blanks and tabs only"},
    {"ｅｘｉｔ",
     "s.events:1: unknown step \"ｅｘｉｔ\": "
     "it holds \"ｅ\" (U+FF45 full-width letter e), \"ｘ\" (U+FF58 full-width letter x), \"ｉ\" "
     "(U+FF49 full-width letter i) and 1 more where ASCII is needed; type 'exit'"},
    {"event １０１ \"\" ０",
     "s.events:1: event: the code '\\xef\\xbc\\x91\\xef\\xbc\\x90\\xef\\xbc\\x91' is not a whole "
     "number from -2147483648 to 2147483647: it holds \"１\" (U+FF11 full-width digit 1) and "
     "\"０\" (U+FF10 full-width digit 0) where ASCII is needed; type '101'"},
    // A look-alike that is no number read as ASCII either: named, nothing to type.
    {"comment quillmark_set_index: ｚ",
     "warning[parameter-look-alikes-no-number]: parameter 1 \"ｚ\" is no number, so the host "
     "passes 0: it holds \"ｚ\" (U+FF5A full-width letter z) where ASCII is needed, and read as "
     "ASCII it is no number either"},
    // Thousands: three digits before the comma are one group still.
    {"comment quillmark_add_param: 100,000",
     "warning[number-thousands-separator]: \"100,000\" is read as 2 parameters, 100 and 0: "
     "commas separate parameters; type \"100000\" for one number"},
    // A command that reads no numbers has no thousands to read.
    {"comment quillmark_stop_record: 1,000",
     "warning[parameters-not-taken]: quillmark_stop_record takes no parameters; \"1\", \"000\" "
     "are ignored"},
    {"comment quillmark_set_index: +0x10",
     "warning[parameter-hexadecimal]: parameter 1 \"+0x10\" is no number, so the host passes 0: "
     "it reads decimal numbers only; write 16"},
    {"comment quillmark_set_index: -0x0",
     "warning[parameter-hexadecimal]: parameter 1 \"-0x0\" is no number, so the host passes 0: "
     "it reads decimal numbers only; write 0"},
};

void PrintTo(const NamedSlip& slip, std::ostream* out) {
  *out << slip.line;
}

class NamedSlipsTest : public testing::TestWithParam<NamedSlip> {};

TEST_P(NamedSlipsTest, SayWhatWasTypedAndWhatToType) {
  EXPECT_EQ(joined(said(GetParam().line)), std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Slips, NamedSlipsTest, testing::ValuesIn(kNamedSlips));

// The full-width forms are named by what they stand for, up to both ends of
// each class.
TEST(LookAlikesTest, FullWidthFormsAreNamedByTheirClass) {
  const std::pair<char32_t, const char*> kNames[] = {
      {0xFF01, "full-width exclamation mark"}, {0xFF10, "full-width digit 0"},
      {0xFF19, "full-width digit 9"},          {0xFF21, "full-width capital letter A"},
      {0xFF3A, "full-width capital letter Z"}, {0xFF41, "full-width letter a"},
      {0xFF5A, "full-width letter z"},         {0xFF5E, "full-width tilde"},
  };
  for (const auto& [c, name] : kNames) {
    const std::optional<LookAlike> alike = lookAlike(c);
    ASSERT_TRUE(alike) << codePointName(c);
    EXPECT_EQ(alike->name, name) << codePointName(c);
  }
}

}  // namespace
}  // namespace quillmark::harness
