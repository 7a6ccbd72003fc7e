// What to type for a character a code page lacks: its row of the table of
// code pages (code_pages.h) holds its stand-ins.
#include "tools/harness/read/stand_in.h"

#include "tools/harness/read/code_pages.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

std::optional<std::string> typeInstead(unsigned codePage, char32_t lacking) {
  const CodePageRow* row = codePageRow(codePage);
  if (row == nullptr) return std::nullopt;
  for (const StandIn& standIn : row->standIns) {
    if (standIn.lacking != lacking) continue;
    // Appended piece by piece: GCC 12 warns falsely of a literal + a temporary.
    std::string out = "type ";
    if (row->backslashShownAs == lacking) {
      out.append("\\\\ in a string (\\ in a comment) for the byte 0x5C, which ")
          .append(row->fonts)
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
  const CodePageRow* row = codePageRow(codePage);
  if (row == nullptr || row->backslashShownAs == 0) return std::nullopt;
  std::string out;
  appendUtf8(out, row->backslashShownAs);
  out.append(" in ").append(row->fonts).append(" fonts");
  return out;
}

}  // namespace quillmark::harness
