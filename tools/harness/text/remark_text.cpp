// A remark's message, its values filled in.
#include "tools/harness/text/remark_text.h"

namespace quillmark::harness {

// walkMessage passes the message's plain words and its values to the two callbacks in order, so
// out builds the message front to back.
std::string remarkMessage(const Remark& remark, const TextDisplay& display) {
  std::string out;
  walkMessage(
      remark, [&](std::string_view words) { out += words; },
      [&](std::string_view, const RemarkValue& value) {
        // Each value's pieces are appended in turn: an author's text is quoted and escaped by
        // display (look-alikes as its own flag asks), and any other piece is a plain string taken
        // as it is.
        for (const RemarkValue::Piece& piece : value.pieces()) {
          if (const auto* text = std::get_if<AuthorText>(&piece)) {
            out += display.quoted(*text);
          } else {
            out += std::get<std::string>(piece);
          }
        }
      });
  return out;
}

std::string remarkLine(const Remark& remark, const TextDisplay& display) {
  return remarkLead(remark) + remarkMessage(remark, display);
}

}  // namespace quillmark::harness
