// The code pages games run in, one table: each code page's number, the names
// an author may write for it (in a "# coding:" line, --file-encoding,
// --encoding), what the browser's text decoder calls it, and the characters
// an author may type that it lacks, with its own that look the same. The
// command, the page (handed the table when it is built) and the fuzz targets
// take the code pages from here.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark::harness {

class CodePage;

// Windows' number for UTF-8, which names it among the code pages.
inline constexpr unsigned kUtf8 = 65001;

// A character that text from other converters or fonts holds (the JIS
// mappings of Shift_JIS among them) where the code page has a look-alike.
struct StandIn {
  char32_t lacking;
  char32_t instead;
  std::string_view why;  // after the character to type, or empty
};

struct CodePageRow {
  unsigned number;
  std::string_view language;  // "Japanese", as a list of code pages names it
  // The names an author may write besides cpNNN, windows-NNN and the number
  // itself: lower case, '-' for '_'. The first is the one the harness writes.
  std::span<const std::string_view> names;
  // The browser's text decoder's name for it (its Encoding label).
  std::string_view browserDecoder;
  // Two bytes to a character for lead bytes from 0x81, whose second byte may
  // be 0x5C ('\') or 0x7C ('|').
  bool doubleByte;
  std::span<const StandIn> standIns;
  // What its fonts show for the byte 0x5C instead of a backslash (0: a
  // backslash), and which fonts: "Japanese".
  char32_t backslashShownAs;
  std::string_view fonts;
};

// Every code page of the table: Thai, the double-byte ones, then 1250-1258.
std::span<const CodePageRow> codePageTable();

// The row of code page number; null for one the table has not.
const CodePageRow* codePageRow(unsigned number);

// The encoding an author's name stands for, case and '-' or '_' aside:
// utf-8 (utf8, utf-8-sig) is kUtf8; a name of a row is its number; cpNNN,
// windows-NNN and a bare number are code page NNN (one the table has not
// among them, for the system's converters to open). nullopt for any other.
std::optional<unsigned> encodingNamed(std::string_view name);

// The name the harness writes for an encoding: "utf-8", "cp932".
std::string encodingName(unsigned encoding);

// The code page's converters, opened with what the platform needs of the
// table (the browser converts double-byte code pages with its own decoders).
// Throws std::invalid_argument when the system has no converter for it.
std::shared_ptr<const CodePage> openCodePage(unsigned number);

// The table as JSON, for the page: [{"number":932,"language":"Japanese",
// "names":["cp932",...],"decoder":"shift_jis","doubleByte":true},...].
std::string codePageTableJson();

}  // namespace quillmark::harness
