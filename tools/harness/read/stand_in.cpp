// The stand-ins of each code page, one table.
#include "tools/harness/read/stand_in.h"

#include <array>

#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// The fonts of these code pages draw the byte 0x5C as their currency sign,
// which the code page has not under its own code point.
struct BackslashLook {
  unsigned codePage;
  char32_t shownAs;
  std::string_view fonts;
};
constexpr std::array<BackslashLook, 2> kBackslashLooks{{
    {932, 0x00A5, "Japanese"},
    {949, 0x20A9, "Korean"},
}};

// Characters that text from other converters or fonts holds (the JIS
// mappings of Shift_JIS among them) where the code page has a look-alike.
struct StandIn {
  unsigned codePage;
  char32_t lacking;
  char32_t instead;
  std::string_view why;  // after the character to type, or empty
};
constexpr std::array<StandIn, 10> kStandIns{{
    {932, 0x00A5, 0xFFE5, ""},  // yen sign
    {932, 0x301C, 0xFF5E, "code page 932's wave dash"},
    {932, 0x2016, 0x2225, ""},  // double vertical line
    {932, 0x2212, 0xFF0D, ""},  // minus sign
    {932, 0x2014, 0x2015, ""},  // em dash
    {932, 0x00A2, 0xFFE0, ""},  // cent sign
    {932, 0x00A3, 0xFFE1, ""},  // pound sign
    {932, 0x00AC, 0xFFE2, ""},  // not sign
    {932, 0x203E, 0xFFE3, ""},  // overline
    {949, 0x20A9, 0xFFE6, ""},  // won sign
}};

const BackslashLook* backslashLook(unsigned codePage) {
  for (const BackslashLook& look : kBackslashLooks) {
    if (look.codePage == codePage) return &look;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> typeInstead(unsigned codePage, char32_t lacking) {
  for (const StandIn& standIn : kStandIns) {
    if (standIn.codePage != codePage || standIn.lacking != lacking) continue;
    // Appended piece by piece: GCC 12 warns falsely of a literal + a temporary.
    std::string out = "type ";
    const BackslashLook* look = backslashLook(codePage);
    if (look != nullptr && look->shownAs == lacking) {
      out.append("\\\\ in a string (\\ in a comment) for the byte 0x5C, which ")
          .append(look->fonts)
          .append(" fonts show as ");
      appendUtf8(out, lacking);
      out.append(", or the full-width ");
    }
    out += '\'';
    appendUtf8(out, standIn.instead);
    out.append("' (").append(codePointName(standIn.instead)).append(")");
    if (!standIn.why.empty()) out.append(", ").append(standIn.why);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> backslashShownAs(unsigned codePage) {
  const BackslashLook* look = backslashLook(codePage);
  if (look == nullptr) return std::nullopt;
  std::string out;
  appendUtf8(out, look->shownAs);
  out.append(" in ").append(look->fonts).append(" fonts");
  return out;
}

}  // namespace quillmark::harness
