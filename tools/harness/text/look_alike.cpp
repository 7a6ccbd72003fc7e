// The look-alikes of ASCII, named.
#include "tools/harness/text/look_alike.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace quillmark::harness {
namespace {

struct OtherLookAlike {
  char32_t codePoint;
  std::string_view ascii;
  std::string_view name;
};
constexpr std::array<OtherLookAlike, 28> kOtherLookAlikes{{
    {0x00A0, " ", "no-break space"},
    {0x2000, " ", "en quad"},
    {0x2001, " ", "em quad"},
    {0x2002, " ", "en space"},
    {0x2003, " ", "em space"},
    {0x2004, " ", "three-per-em space"},
    {0x2005, " ", "four-per-em space"},
    {0x2006, " ", "six-per-em space"},
    {0x2007, " ", "figure space"},
    {0x2008, " ", "punctuation space"},
    {0x2009, " ", "thin space"},
    {0x200A, " ", "hair space"},
    {0x205F, " ", "medium mathematical space"},
    {0x202F, " ", "narrow no-break space"},
    {0x3000, " ", "ideographic space"},
    {0x2010, "-", "hyphen"},
    {0x2011, "-", "non-breaking hyphen"},
    {0x2013, "-", "en dash"},
    {0x2014, "-", "em dash"},
    {0x2212, "-", "minus sign"},
    {0x3001, ",", "ideographic comma"},
    {0xFF64, ",", "half-width ideographic comma"},
    {0x00AD, "", "soft hyphen"},
    {0x200B, "", "zero-width space"},
    {0x200C, "", "zero-width non-joiner"},
    {0x200D, "", "zero-width joiner"},
    {0x2060, "", "word joiner"},
    {0xFEFF, "", "zero-width no-break space"},
}};

// The full-width forms U+FF01 to U+FF5E stand for ASCII 0x21 to 0x7E.
constexpr char32_t kFullWidthFirst = 0xFF01;
constexpr char32_t kFullWidthLast = 0xFF5E;
constexpr char32_t kFullWidthOffset = 0xFEE0;

// The ASCII punctuation's names, from "!" on, where a full-width form is named.
std::string_view punctuationName(char c) {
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

}  // namespace

std::optional<LookAlike> lookAlike(char32_t codePoint) {
  if (codePoint >= kFullWidthFirst && codePoint <= kFullWidthLast) {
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
  for (const OtherLookAlike& other : kOtherLookAlikes) {
    if (other.codePoint == codePoint) {
      return LookAlike{std::string(other.ascii), std::string(other.name)};
    }
  }
  return std::nullopt;
}

bool looksLikeBlankOrNothing(char32_t codePoint) {
  return std::any_of(
      kOtherLookAlikes.begin(), kOtherLookAlikes.end(), [&](const OtherLookAlike& other) {
        return other.codePoint == codePoint && (other.ascii.empty() || other.ascii == " ");
      });
}

}  // namespace quillmark::harness
