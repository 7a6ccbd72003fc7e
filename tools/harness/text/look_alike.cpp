// The look-alikes of ASCII, named: the full-width forms by their offset from
// ASCII, the ideographic numerals by their value, the rest by a table.
#include "tools/harness/text/look_alike.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// One entry of the table: a code point, the ASCII it reads as (empty for what shows as nothing)
// and its name for messages.
struct OtherLookAlike {
  char32_t codePoint;
  std::string_view ascii;
  std::string_view name;
};
// Searched front to back by lookAlike and looksLikeBlankOrNothing. Each code point appears once,
// and none lies in the full-width or Hangzhou ranges or among the numerals, so no earlier test in
// lookAlike hides an entry.
constexpr std::array kOtherLookAlikes{
    // Spaces.
    OtherLookAlike{0x00A0, " ", "no-break space"},
    OtherLookAlike{0x2000, " ", "en quad"},
    OtherLookAlike{0x2001, " ", "em quad"},
    OtherLookAlike{0x2002, " ", "en space"},
    OtherLookAlike{0x2003, " ", "em space"},
    OtherLookAlike{0x2004, " ", "three-per-em space"},
    OtherLookAlike{0x2005, " ", "four-per-em space"},
    OtherLookAlike{0x2006, " ", "six-per-em space"},
    OtherLookAlike{0x2007, " ", "figure space"},
    OtherLookAlike{0x2008, " ", "punctuation space"},
    OtherLookAlike{0x2009, " ", "thin space"},
    OtherLookAlike{0x200A, " ", "hair space"},
    OtherLookAlike{0x205F, " ", "medium mathematical space"},
    OtherLookAlike{0x202F, " ", "narrow no-break space"},
    OtherLookAlike{0x3000, " ", "ideographic space"},
    // Dashes and minus signs.
    OtherLookAlike{0x2010, "-", "hyphen"},
    OtherLookAlike{0x2011, "-", "non-breaking hyphen"},
    OtherLookAlike{0x2012, "-", "figure dash"},
    OtherLookAlike{0x2013, "-", "en dash"},
    OtherLookAlike{0x2014, "-", "em dash"},
    OtherLookAlike{0x2015, "-", "horizontal bar"},
    OtherLookAlike{0x2212, "-", "minus sign"},
    // Quotes: an input method's quotes of every kind stand for the ASCII ones.
    OtherLookAlike{0x2018, "'", "left single quotation mark"},
    OtherLookAlike{0x2019, "'", "right single quotation mark"},
    OtherLookAlike{0x201A, "'", "single low-9 quotation mark"},
    OtherLookAlike{0x201B, "'", "single high-reversed-9 quotation mark"},
    OtherLookAlike{0x201C, "\"", "left double quotation mark"},
    OtherLookAlike{0x201D, "\"", "right double quotation mark"},
    OtherLookAlike{0x201E, "\"", "double low-9 quotation mark"},
    OtherLookAlike{0x201F, "\"", "double high-reversed-9 quotation mark"},
    OtherLookAlike{0x2032, "'", "prime"},
    OtherLookAlike{0x2033, "\"", "double prime"},
    OtherLookAlike{0x3003, "\"", "ditto mark"},
    OtherLookAlike{0x300C, "\"", "left corner bracket"},
    OtherLookAlike{0x300D, "\"", "right corner bracket"},
    OtherLookAlike{0x300E, "\"", "left white corner bracket"},
    OtherLookAlike{0x300F, "\"", "right white corner bracket"},
    OtherLookAlike{0x301D, "\"", "reversed double prime quotation mark"},
    OtherLookAlike{0x301E, "\"", "double prime quotation mark"},
    OtherLookAlike{0x301F, "\"", "low double prime quotation mark"},
    OtherLookAlike{0xFF62, "\"", "half-width left corner bracket"},
    OtherLookAlike{0xFF63, "\"", "half-width right corner bracket"},
    // The ideographic punctuation of numbers and lists.
    OtherLookAlike{0x3001, ",", "ideographic comma"},
    OtherLookAlike{0xFF64, ",", "half-width ideographic comma"},
    OtherLookAlike{0x3002, ".", "ideographic full stop"},
    OtherLookAlike{0xFF61, ".", "half-width ideographic full stop"},
    // Brackets and the wave dash.
    OtherLookAlike{0x3008, "<", "left angle bracket"},
    OtherLookAlike{0x3009, ">", "right angle bracket"},
    OtherLookAlike{0x300A, "<", "left double angle bracket"},
    OtherLookAlike{0x300B, ">", "right double angle bracket"},
    OtherLookAlike{0x3010, "[", "left black lenticular bracket"},
    OtherLookAlike{0x3011, "]", "right black lenticular bracket"},
    OtherLookAlike{0x3014, "(", "left tortoise shell bracket"},
    OtherLookAlike{0x3015, ")", "right tortoise shell bracket"},
    OtherLookAlike{0x3016, "[", "left white lenticular bracket"},
    OtherLookAlike{0x3017, "]", "right white lenticular bracket"},
    OtherLookAlike{0x3018, "(", "left white tortoise shell bracket"},
    OtherLookAlike{0x3019, ")", "right white tortoise shell bracket"},
    OtherLookAlike{0x301A, "[", "left white square bracket"},
    OtherLookAlike{0x301B, "]", "right white square bracket"},
    OtherLookAlike{0x301C, "~", "wave dash"},
    OtherLookAlike{0x3030, "~", "wavy dash"},
    // The currency signs that Japanese and Korean fonts draw for the byte
    // 0x5C, the backslash.
    OtherLookAlike{0x00A5, "\\", "yen sign"},
    OtherLookAlike{0x20A9, "\\", "won sign"},
    OtherLookAlike{0xFFE5, "\\", "full-width yen sign"},
    OtherLookAlike{0xFFE6, "\\", "full-width won sign"},
    // Characters that show as nothing.
    OtherLookAlike{0x00AD, "", "soft hyphen"},
    OtherLookAlike{0x200B, "", "zero-width space"},
    OtherLookAlike{0x200C, "", "zero-width non-joiner"},
    OtherLookAlike{0x200D, "", "zero-width joiner"},
    OtherLookAlike{0x2060, "", "word joiner"},
    OtherLookAlike{0xFEFF, "", "zero-width no-break space"},
};

// The full-width forms U+FF01 to U+FF5E stand for ASCII 0x21 to 0x7E.
constexpr char32_t kFullWidthFirst = 0xFF01;
constexpr char32_t kFullWidthLast = 0xFF5E;
// Subtracted from a full-width code point to give its ASCII byte: U+FF21 less 0xFEE0 is 0x41, 'A'.
constexpr char32_t kFullWidthOffset = 0xFEE0;

// The Hangzhou numerals U+3021 to U+3029 stand for the digits 1 to 9.
constexpr char32_t kHangzhouOne = 0x3021;
// U+3023 reads as '1' plus 2, that is '3'.
constexpr char32_t kHangzhouNine = 0x3029;

// The ideographic numerals an input method gives, by their value: the digits
// and the units of the numbers they write ("三十" is 30).
struct Numeral {
  char32_t codePoint;
  // Values below 10 are digits, zero among them; 10 and above are units, which numberWritten
  // multiplies by the digit before them.
  unsigned value;
  std::string_view name;
};
// Units are held as 10, 100, 1000 and 10000 only; numberWritten treats 10000 apart, as the one
// unit that may follow a smaller one.
constexpr std::array kNumerals{
    Numeral{0x3007, 0, "ideographic number zero"},
    Numeral{0x4E00, 1, "ideographic numeral one"},
    Numeral{0x4E8C, 2, "ideographic numeral two"},
    Numeral{0x4E09, 3, "ideographic numeral three"},
    Numeral{0x56DB, 4, "ideographic numeral four"},
    Numeral{0x4E94, 5, "ideographic numeral five"},
    Numeral{0x516D, 6, "ideographic numeral six"},
    Numeral{0x4E03, 7, "ideographic numeral seven"},
    Numeral{0x516B, 8, "ideographic numeral eight"},
    Numeral{0x4E5D, 9, "ideographic numeral nine"},
    Numeral{0x5341, 10, "ideographic numeral ten"},
    Numeral{0x767E, 100, "ideographic numeral hundred"},
    Numeral{0x5343, 1000, "ideographic numeral thousand"},
    Numeral{0x4E07, 10000, "ideographic numeral ten thousand"},
};

// A linear search; null for any code point not in kNumerals. readAsAscii uses it both to start a
// run and to go on with it.
const Numeral* numeral(char32_t codePoint) {
  const auto found = std::find_if(kNumerals.begin(), kNumerals.end(),
                                  [&](const Numeral& n) { return n.codePoint == codePoint; });
  return found == kNumerals.end() ? nullptr : &*found;
}

// The ASCII punctuation's names, from "!" on, where a full-width form is named.
std::string_view punctuationName(char c) {
  // Holds every ASCII character from 0x21 to 0x7E that is neither letter nor digit, 32 in all, so
  // lookAlike's full-width branch never reaches the "character" fallback.
  constexpr std::array<std::pair<char, std::string_view>, 32> kNames{{
      {'!', "exclamation mark"},
      {'"', "quotation mark"},
      {'#', "number sign"},
      {'$', "dollar sign"},
      {'%', "percent sign"},
      {'&', "ampersand"},
      {'\'', "apostrophe"},
      {'(', "left parenthesis"},
      {')', "right parenthesis"},
      {'*', "asterisk"},
      {'+', "plus sign"},
      {',', "comma"},
      {'-', "hyphen-minus"},
      {'.', "full stop"},
      {'/', "slash"},
      {':', "colon"},
      {';', "semicolon"},
      {'<', "less-than sign"},
      {'=', "equals sign"},
      {'>', "greater-than sign"},
      {'?', "question mark"},
      {'@', "at sign"},
      {'[', "left bracket"},
      {'\\', "backslash"},
      {']', "right bracket"},
      {'^', "circumflex"},
      {'_', "underscore"},
      {'`', "grave accent"},
      {'{', "left brace"},
      {'|', "vertical line"},
      {'}', "right brace"},
      {'~', "tilde"},
  }};
  for (const auto& [ascii, name] : kNames) {
    if (ascii == c) return name;
  }
  return "character";
}

// The number a run of ideographic numerals writes with its units ("一百二十"
// is 120, "三万" 30000, "一千〇五" 1005); none where the units do not fall
// from the greatest down, as a number writes them. values: each numeral's.
std::optional<unsigned long long> numberWritten(const std::vector<unsigned>& values) {
  // Ten thousand is both a unit and the bound of a section: the units below it build section, and
  // it moves section into total.
  constexpr unsigned kTenThousand = 10000;
  unsigned long long total = 0;
  unsigned long long section = 0;  // below ten thousand
  unsigned digit = 0;              // waiting for its unit; 0: none
  // Starting at ten thousand lets the first smaller unit in; after that each unit must be smaller
  // than the last, so "百十" passes and "十百" gives none.
  unsigned lastUnit = kTenThousand;
  for (const unsigned value : values) {
    if (value == 0) {  // a zero only keeps a place: "一千〇五"
      // A zero between a digit and its unit, as in [2, 0, 10], leaves the digit without its unit.
      if (digit != 0) return std::nullopt;
    } else if (value < 10) {
      // Two digits in a row, as in [2, 2, 10], have no unit between them.
      if (digit != 0) return std::nullopt;
      digit = value;
    } else if (value == kTenThousand) {
      // Ten thousand may come only once: [1, 10000, 1, 10000] gives none.
      if (total != 0) return std::nullopt;
      section += digit;
      // The section before it, a waiting digit included, multiplies it, and a bare "万" counts as
      // one ten thousand: [10, 2, 10000] is 12 × 10000, 120000.
      total = (section == 0 ? 1 : section) * kTenThousand;
      section = 0;
      digit = 0;
      // Resetting the last unit lets the units after ten thousand start again from the top: "三万五千"
      // is 30000 + 5000, 35000.
      lastUnit = kTenThousand;
    } else {
      // A unit equal to or above the last one, as in [100, 100], breaks the order.
      if (value >= lastUnit) return std::nullopt;
      // A unit with no digit before it counts once: "十三" adds 10, and the waiting 3 is added at
      // the end, giving 13.
      section += (digit == 0 ? 1 : digit) * value;
      digit = 0;
      lastUnit = value;
    }
  }
  // A digit still waiting for its unit counts as ones.
  return total + section + digit;
}

// The ASCII that a run of numerals stands for: their digits one by one where
// no unit is among them ("二〇二六" is 2026), else the number they write.
std::string numeralsRead(const std::vector<unsigned>& values) {
  std::string out;
  // With no unit in the run each value is one digit, zeros kept: [0, 0] reads as "00" and
  // numberWritten is not used.
  if (std::all_of(values.begin(), values.end(), [](unsigned v) { return v < 10; })) {
    for (const unsigned v : values) out += static_cast<char>('0' + v);
    return out;
  }
  if (const std::optional<unsigned long long> number = numberWritten(values)) {
    return std::to_string(*number);
  }
  // A run that numberWritten rejects keeps each value's own digits side by side: [100, 100] reads
  // as "100100".
  for (const unsigned v : values) out += std::to_string(v);
  return out;
}

}  // namespace

// Tries the full-width range, the Hangzhou range, the numeral table and then kOtherLookAlikes;
// nullopt for anything else, plain ASCII included.
std::optional<LookAlike> lookAlike(char32_t codePoint) {
  if (codePoint >= kFullWidthFirst && codePoint <= kFullWidthLast) {
    // U+FF10 less the offset is 0x30, so its name is "full-width digit 0".
    const char c = static_cast<char>(codePoint - kFullWidthOffset);
    std::string name = "full-width ";
    if (c >= 'a' && c <= 'z') {
      name += std::string("letter ") + c;
    } else if (c >= 'A' && c <= 'Z') {
      name += std::string("capital letter ") + c;
    } else if (c >= '0' && c <= '9') {
      name += std::string("digit ") + c;
    } else {
      name += punctuationName(c);
    }
    return LookAlike{std::string(1, c), std::move(name)};
  }
  if (codePoint >= kHangzhouOne && codePoint <= kHangzhouNine) {
    const char digit = static_cast<char>('1' + (codePoint - kHangzhouOne));
    return LookAlike{std::string(1, digit), std::string("Hangzhou numeral ") + digit};
  }
  if (const Numeral* n = numeral(codePoint)) {
    // A unit alone reads as its whole value: the numeral ten gives "10".
    return LookAlike{std::to_string(n->value), std::string(n->name)};
  }
  for (const OtherLookAlike& other : kOtherLookAlikes) {
    if (other.codePoint == codePoint) {
      return LookAlike{std::string(other.ascii), std::string(other.name)};
    }
  }
  return std::nullopt;
}

// True only for kOtherLookAlikes entries that read as a space or as nothing, the ideographic space
// among them; full-width forms and numerals never count.
bool looksLikeBlankOrNothing(char32_t codePoint) {
  return std::any_of(
      kOtherLookAlikes.begin(), kOtherLookAlikes.end(), [&](const OtherLookAlike& other) {
        return other.codePoint == codePoint && (other.ascii.empty() || other.ascii == " ");
      });
}

// Copies text into reading.text with each look-alike replaced by its ASCII. reading.found lists
// each distinct look-alike once, with the bytes it was first written in, and reading.read counts
// the bytes consumed. Reading stops at the end of text, once reading.text reaches longest, or,
// with stopAtColon, at a colon.
AsciiReading readAsAscii(std::string_view text, bool stopAtColon, std::size_t longest) {
  AsciiReading reading;
  const std::size_t size = text.size();
  // Records a code point only the first time it is met, so "ＡＡ" lists one entry, spelled as first
  // written.
  const auto found = [&](char32_t codePoint, std::string_view written, LookAlike alike) {
    if (std::none_of(reading.found.begin(), reading.found.end(),
                     [&](const LookAlikeWritten& seen) { return seen.codePoint == codePoint; })) {
      reading.found.push_back({std::move(alike), codePoint, std::string(written)});
    }
  };
  // longest is tested only between characters: a numeral run is added whole, so reading.text can
  // end longer than longest.
  while (!text.empty() && reading.text.size() < longest) {
    // An ASCII colon stays unread, so read ends just before it.
    if (stopAtColon && text.front() == ':') break;
    Utf8Character character = firstUtf8Character(text);
    std::optional<LookAlike> alike;
    // Single-byte characters, ASCII among them, are never looked up.
    if (character.length > 1) alike = lookAlike(character.codePoint);
    if (!alike) {
      // A character that is no look-alike is copied one byte per pass; any further bytes of it are
      // taken in later passes.
      reading.text += text.front();
      text.remove_prefix(1);
      continue;
    }
    if (numeral(character.codePoint) != nullptr) {
      // The whole run of numerals, read as one number.
      std::vector<unsigned> values;
      // Goes on while the next character is a numeral, recording and consuming each one, so "三十"
      // becomes the single number 30.
      for (const Numeral* n; (n = numeral(character.codePoint)) != nullptr;
           character = firstUtf8Character(text)) {
        values.push_back(n->value);
        found(character.codePoint, text.substr(0, character.length),
              {std::to_string(n->value), std::string(n->name)});
        text.remove_prefix(character.length);
      }
      reading.text += numeralsRead(values);
      continue;
    }
    const std::string_view written = text.substr(0, character.length);
    text.remove_prefix(character.length);
    // Only the full-width colon U+FF1A can read as ':' here, since no entry of kOtherLookAlikes
    // does.
    const bool colon = alike->ascii == ":";
    // Copied before alike is moved into found.
    const std::string ascii = alike->ascii;
    found(character.codePoint, written, std::move(*alike));
    // A look-alike colon is consumed and listed but not added to text when stopping at a colon;
    // without stopAtColon it is added as ':' like any other look-alike.
    if (colon && stopAtColon) {
      reading.colonFound = true;
      break;
    }
    reading.text += ascii;
  }
  // The bytes consumed, a look-alike colon included but never an ASCII one.
  reading.read = size - text.size();
  return reading;
}

std::string namedLookAlikes(const std::vector<LookAlikeWritten>& found) {
  std::string out;
  // At most kNamedLookAlikes entries are named; any beyond them are only counted at the end.
  const std::size_t named = std::min(found.size(), kNamedLookAlikes);
  for (std::size_t i = 0; i < named; ++i) {
    // " and " goes only before the very last entry of found: three entries within the limit give
    // "a, b and c", while a cut list joins all its names with commas and ends " and N more".
    if (i > 0) out += i + 1 == found.size() ? " and " : ", ";
    const LookAlikeWritten& character = found[i];
    // A character that reads as nothing would show as an empty pair of quotes, so its bytes go
    // through quotedBytes; any other is shown as written, in quotes.
    out += (character.ascii.empty() ? quotedBytes(character.written)
                                    : "\"" + character.written + "\"") +
           " (" + codePointName(character.codePoint) + " " + character.name + ")";
  }
  if (found.size() > named) out += " and " + std::to_string(found.size() - named) + " more";
  return out;
}

// Wraps the list in the sentence the messages use, e.g. it holds "：" with its code point and name
// where ASCII is needed.
std::string lookAlikesHeld(const std::vector<LookAlikeWritten>& found) {
  return "it holds " + namedLookAlikes(found) + " where ASCII is needed";
}

}  // namespace quillmark::harness
