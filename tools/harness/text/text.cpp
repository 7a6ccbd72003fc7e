// The harness's text: escapes and how text beyond ASCII is shown, trimming
// and numbers.
#include "tools/harness/text/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/harness/platform/platform.h"
#include "tools/harness/text/look_alike.h"

namespace quillmark::harness {

// An empty or all-blank text gives an empty view; otherwise both ends are cut at kBlanks, e.g. "
// go\t" gives "go".
std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Bytes beyond ASCII fail the range test even where char is signed, so UTF-8 sequences pass
// through unchanged.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Utf8Character firstUtf8Character(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;  // below it the sequence is overlong
  // Leads 0x80 to 0xC1 fall to the last branch: 0x80 to 0xBF are continuation bytes, and 0xC0 and
  // 0xC1 could only start an overlong two-byte form. E.g. E4 B8 89 starts with 0x4, then
  // (0x4<<6|0x38)<<6|0x09 gives U+4E09 with length 3.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {};
  }
  // A sequence cut short by the end of bytes gives length 0 rather than reading past it.
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0u) != 0x80u) return {};
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  // The E0 and F0 leads still admit overlong forms and F4 admits values past U+10FFFF, so the
  // decoded value is checked afterwards; e.g. E0 80 80 decodes to 0, below 0x800, and is refused.
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {};
  }
  return {codePoint, length};
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  // Continuation bytes are filled from the last, six bits each, then the lead takes the remaining
  // bits ORed with its marker: U+00A5 gives A5 then C0|2, so C2 A5.
  const std::size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  char bytes[4];
  for (std::size_t i = length - 1; i > 0; --i) {
    bytes[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  bytes[0] = static_cast<char>(kLead[length] | codePoint);
  out.append(bytes, length);
}

// Whole sequences are stepped over, so the offset returned is where a sequence fails to start,
// e.g. 1 for "a" followed by a lone 0xFF.
std::size_t firstNonUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = firstUtf8Character(bytes.substr(at)).length;
    if (length == 0) return at;
    at += length;
  }
  return std::string_view::npos;
}

// d[i][j] holds the fewest slips turning the first i bytes of a into the first j of b; each cell
// takes the cheapest of a deletion, an insertion, a change, or a swap of the two bytes just
// before. E.g. "tiel" and "tile" give 1. Bytes are compared, so a multi-byte character mistyped
// counts once per differing byte.
std::size_t slips(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string codePointName(char32_t codePoint) {
  // At least four uppercase hex digits, more for larger values: 0xA5 gives "U+00A5", 0x1F600 gives
  // "U+1F600"; 16 bytes hold any 32-bit value.
  char name[16];
  const int size =
      std::snprintf(name, sizeof name, "U+%04" PRIX32, static_cast<std::uint32_t>(codePoint));
  return std::string(name, static_cast<std::size_t>(size));
}

namespace {

void appendByteEscaped(std::string& out, unsigned char byte) {
  char digits[2];
  // Each nibble becomes one hex digit; to_chars writes lowercase, so 0xAB appears as \xab.
  std::to_chars(digits, digits + 1, byte >> 4, 16);
  std::to_chars(digits + 1, digits + 2, byte & 0xF, 16);
  out += "\\x";
  out.append(digits, 2);
}

// Other control bytes and DEL fall to the default branch and become \xHH, e.g. ESC as \x1b.
void appendAscii(std::string& out, char c, bool escapeQuotes) {
  switch (c) {
    case '"':
      out += escapeQuotes ? "\\\"" : "\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\0':
      out += "\\0";
      break;
    default:
      if (c >= 0x20 && c < 0x7F) {
        out += c;
      } else {
        appendByteEscaped(out, static_cast<unsigned char>(c));
      }
  }
}

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Characters beyond ASCII that are kept escaped besides the look-alikes of a
// blank or of nothing (a no-break space in a command word must be seen):
// controls, and the invisible ones that reorder or break a line.
constexpr std::array<CodePointRange, 5> kKeptEscaped{{
    {0x80, 0x9F},      // C1 controls
    {0x200E, 0x200F},  // marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings
    {0x2061, 0x206F},  // invisible operators, isolates
    {0xD800, 0xDFFF},  // surrogates are no characters
}};

// A character is shown as text only when it neither looks like a blank or nothing nor lies in a
// kept range.
bool shownAsText(char32_t codePoint) {
  if (looksLikeBlankOrNothing(codePoint)) return false;
  return std::none_of(kKeptEscaped.begin(), kKeptEscaped.end(), [&](const CodePointRange& range) {
    return codePoint >= range.first && codePoint <= range.last;
  });
}

}  // namespace

// The display here escapes every byte beyond ASCII and shows no look-alikes, so the output is pure
// ASCII.
void appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes) {
  TextDisplay::escapingNonAscii().appendEscaped(out, bytes, escapeQuotes);
}

std::string quotedBytes(std::string_view bytes) {
  return TextDisplay::escapingNonAscii().quoted(bytes);
}

TextDisplay TextDisplay::escapingNonAscii() {
  TextDisplay display;
  display.beyond_ = Beyond::escaped;
  return display;
}

TextDisplay TextDisplay::decoding(unsigned codePage) {
  return decoding(std::make_shared<const CodePage>(codePage));
}

TextDisplay TextDisplay::decoding(std::shared_ptr<const CodePage> codePage) {
  TextDisplay display;
  display.beyond_ = Beyond::codePage;
  display.codePage_ = std::move(codePage);
  return display;
}

std::size_t TextDisplay::appendCharacter(std::string& out, std::string_view bytes,
                                         bool lookAlikesShown) const {
  // The character's UTF-8, and how many of the bytes it takes.
  std::optional<std::string> decoded;
  std::size_t length = 0;
  if (beyond_ == Beyond::codePage) {
    // The shortest run of bytes that is one whole character of the code page.
    constexpr std::size_t kLongestCharacter = 4;
    for (length = 1; length <= std::min(kLongestCharacter, bytes.size()); ++length) {
      decoded = codePage_->decode(bytes.substr(0, length));
      if (decoded) break;
    }
    // Shown text must read back as these bytes: a character the code page
    // holds twice is encoded as only one of them.
    if (!decoded || codePage_->encode(*decoded) != bytes.substr(0, length)) return 0;
  } else {
    // Outside code page mode the bytes are their own UTF-8; an invalid start gives length 0 and an
    // empty decoded, refused below.
    length = firstUtf8Character(bytes).length;
    decoded = std::string(bytes.substr(0, length));
  }
  const Utf8Character character = firstUtf8Character(*decoded);
  // The decoded text must be exactly one UTF-8 character, so a code page run that decodes to
  // several code points is escaped instead.
  if (length == 0 || character.length == 0 || character.length != decoded->size()) return 0;
  const std::optional<LookAlike> alike =
      lookAlikesShown ? lookAlike(character.codePoint) : std::nullopt;
  // Outside escaping mode shownAsText decides; in every mode a look-alike of a visible ASCII
  // character is shown when lookAlikesShown, so even escapingNonAscii shows e.g. a full-width
  // letter a warning names.
  const bool shown = (beyond_ != Beyond::escaped && shownAsText(character.codePoint)) ||
                     (alike && !alike->ascii.empty());
  if (!shown) return 0;
  out += *decoded;
  return length;
}

void TextDisplay::appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes,
                                bool lookAlikesShown) const {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      appendAscii(out, bytes[i], escapeQuotes);
      ++i;
    } else if (const std::size_t length = appendCharacter(out, bytes.substr(i), lookAlikesShown)) {
      i += length;
    } else {
      // All of the character's bytes, so that no second byte is shown as the
      // ASCII character it also is.
      const std::size_t end = i + characterLength(bytes.substr(i));
      for (; i < end; ++i) appendByteEscaped(out, static_cast<unsigned char>(bytes[i]));
    }
  }
}

std::size_t TextDisplay::characterLength(std::string_view bytes) const {
  // The result is at least 1, so callers stepping by it always advance: a code page run that no
  // length up to four decodes, and an invalid UTF-8 start, both count as one byte.
  if (static_cast<unsigned char>(bytes[0]) < 0x80) return 1;
  if (beyond_ == Beyond::codePage) {
    constexpr std::size_t kLongestCharacter = 4;
    for (std::size_t length = 1; length <= std::min(kLongestCharacter, bytes.size()); ++length) {
      if (codePage_->decode(bytes.substr(0, length))) return length;
    }
    return 1;
  }
  return std::max<std::size_t>(firstUtf8Character(bytes).length, 1);
}

// Whole characters are stepped from the start while the next start stays at or before at; for
// UTF-8 "aé" (61 C3 A9) with at 2 this gives 1, since é spans bytes 1 to 3.
std::size_t TextDisplay::cutBefore(std::string_view bytes, std::size_t at) const {
  // A code page's characters are found only from the start: a second byte
  // may be any first byte's value.
  std::size_t start = 0;
  while (start < std::min(at, bytes.size())) {
    const std::size_t next = start + characterLength(bytes.substr(start));
    if (next > at) break;
    start = next;
  }
  return start;
}

// When at is already a start, or lies at or past the end, cutBefore's answer is kept, clamped to
// bytes.size(); otherwise the end of the character holding at is returned, so the example above
// with at 2 gives 3.
std::size_t TextDisplay::cutAfter(std::string_view bytes, std::size_t at) const {
  const std::size_t start = cutBefore(bytes, at);
  if (start >= at || start >= bytes.size()) return std::min(start, bytes.size());
  return start + characterLength(bytes.substr(start));
}

std::string TextDisplay::quoted(std::string_view bytes) const {
  std::string out = "\"";
  appendEscaped(out, bytes, true);
  out += '"';
  return out;
}

std::string TextDisplay::quoted(const AuthorText& text) const {
  std::string out = "\"";
  appendEscaped(out, text.bytes, true, text.lookAlikesShown);
  out += '"';
  return out;
}

std::optional<unsigned> TextDisplay::codePage() const {
  if (beyond_ != Beyond::codePage) return std::nullopt;
  return codePage_->number();
}

// Fixed notation is kept when its shortest round-trip form fits 21 characters, e.g. "0.001"; 1e300
// needs 301 digits, so the general shortest form "1e+300" is used. 400 bytes hold any double's
// fixed form, including tiny values written out in full.
std::string numberText(double value) {
  constexpr std::size_t kLongestPlain = 21;
  // The largest finite double has 309 digits before the point.
  char buffer[400];
  const auto plain = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (plain.ec == std::errc{} && static_cast<std::size_t>(plain.ptr - buffer) <= kLongestPlain) {
    return std::string(buffer, plain.ptr);
  }
  const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, shortest.ptr);
}

}  // namespace quillmark::harness
