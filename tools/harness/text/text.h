// The harness's text: the script's escapes, in which scripts are read and the
// transcript shows bytes, blank trimming, and how a comment's number is shown.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

class CodePage;

// The blanks that separate words in a script line and a comment's parameters.
inline constexpr std::string_view kBlanks = " \t";

// The text without the blanks at either end.
std::string_view trimBlanks(std::string_view text);

// The text with A to Z as a to z; every other byte as it is.
std::string lowerCase(std::string_view text);

// One character of UTF-8 at the start of bytes: its code point and length.
// length is 0 when bytes is empty or starts with no valid sequence (a byte
// that starts none, a sequence cut short, overlong, a surrogate, or beyond
// U+10FFFF).
struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t length = 0;
};
Utf8Character firstUtf8Character(std::string_view bytes);

// Appends the UTF-8 of a code point. REQUIRES: it is at most U+10FFFF.
void appendUtf8(std::string& out, char32_t codePoint);

// Where the first byte that is not part of valid UTF-8 stands; npos when all is.
std::size_t firstNonUtf8(std::string_view bytes);

// How many slips make one word of the other: a letter left out, one too
// many, one mistyped, or two neighbouring letters swapped. "Did you mean"
// asks it of command words and options alike.
std::size_t slips(std::string_view a, std::string_view b);

// "U+00A5"
std::string codePointName(char32_t codePoint);

// Appends bytes in the script's escapes: printable ASCII as it is, \" \\ \n \r
// \t \0 and \xHH for everything else; double quotes escaped only when
// escapeQuotes.
void appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes);

// The bytes in double quotes, in the script's escapes.
std::string quotedBytes(std::string_view bytes);

// How the transcript shows the author's bytes, by whole characters. ASCII as
// appendEscaped shows it; beyond ASCII, by default each valid UTF-8 sequence
// of a printable character as it is (the script reader reads it back as the
// same bytes), or each character of a Windows code page decoded to UTF-8
// where that UTF-8, encoded again, gives the same bytes back, or nothing.
// Whatever is not shown so is escaped as \xHH, every byte of a character
// together (a code page's second byte too, though it is ASCII): invalid or
// cut sequences, overlong forms, surrogates, and the characters text.cpp
// keeps escaped (kKeptEscaped): C1 controls, blanks that look like an
// ordinary blank or like nothing (the no-break and ideographic spaces among
// them), and the invisible characters that join, reorder or break a line.
class TextDisplay {
 public:
  // Valid UTF-8 shown as text.
  TextDisplay() = default;
  // Every byte beyond ASCII escaped.
  static TextDisplay escapingNonAscii();
  // Throws std::invalid_argument when the system has no converter for the
  // code page.
  static TextDisplay decoding(unsigned codePage);
  // REQUIRES: codePage is not null.
  static TextDisplay decoding(std::shared_ptr<const CodePage> codePage);

  // lookAlikesShown: the characters that look like ASCII, which a warning
  // names, shown as themselves where they read back as the same bytes.
  void appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes,
                     bool lookAlikesShown = false) const;
  // The bytes in double quotes.
  std::string quoted(std::string_view bytes) const;
  // An author's text a remark names, in double quotes.
  std::string quoted(const AuthorText& text) const;
  // The code page whose characters are shown; none when text is shown as
  // UTF-8 or escaped.
  std::optional<unsigned> codePage() const;

  // Where bytes may be cut so that no character is split: the last start of
  // a character at or before at, and the first at or after it (at most
  // bytes.size()). A character is one of the code page, else a valid UTF-8
  // sequence; any other byte stands alone.
  std::size_t cutBefore(std::string_view bytes, std::size_t at) const;
  std::size_t cutAfter(std::string_view bytes, std::size_t at) const;

 private:
  // How many bytes the character at the start of bytes takes (1 for ASCII and
  // for a byte that starts none). REQUIRES: bytes is not empty.
  std::size_t characterLength(std::string_view bytes) const;

  enum class Beyond { utf8, codePage, escaped };
  // How many bytes at the start of bytes (which starts beyond ASCII) are shown
  // as a character, appended to out; 0 when the first is escaped.
  std::size_t appendCharacter(std::string& out, std::string_view bytes, bool lookAlikesShown) const;

  Beyond beyond_ = Beyond::utf8;
  std::shared_ptr<const CodePage> codePage_;
};

// Decimal text of a comment parameter's number, the shortest that reads back
// as the same double: plain digits where they are no longer than 21 characters
// (100000, 0.001), else the exponent form (1e+300); "inf", "-inf", "nan".
std::string numberText(double value);

}  // namespace quillmark::harness
