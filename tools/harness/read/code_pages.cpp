// The table of code pages (code_pages.h).
#include "tools/harness/read/code_pages.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "tools/harness/platform/platform.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// A fixed list of names for one code page, sized per row; CodePageRow::names takes it as a span.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

constexpr Names<2> k874{"cp874", "windows-874"};
constexpr Names<2> k1250{"cp1250", "windows-1250"};
constexpr Names<2> k1251{"cp1251", "windows-1251"};
constexpr Names<2> k1252{"cp1252", "windows-1252"};
constexpr Names<2> k1253{"cp1253", "windows-1253"};
constexpr Names<2> k1254{"cp1254", "windows-1254"};
constexpr Names<2> k1255{"cp1255", "windows-1255"};
constexpr Names<2> k1256{"cp1256", "windows-1256"};
constexpr Names<2> k1257{"cp1257", "windows-1257"};
constexpr Names<2> k1258{"cp1258", "windows-1258"};
constexpr Names<10> k932{"cp932",  "shift-jis", "shiftjis", "sjis",        "s-jis",
                         "x-sjis", "ms932",     "ms-kanji", "windows-31j", "csshiftjis"};
constexpr Names<5> k936{"cp936", "gbk", "gb2312", "ms936", "x-gbk"};
constexpr Names<5> k949{"cp949", "uhc", "euc-kr", "ms949", "ks-c-5601-1987"};
constexpr Names<4> k950{"cp950", "big5", "ms950", "csbig5"};

// Each entry pairs a character an author may type that code page 932 lacks with the look-alike it
// has; why, when not empty, is text shown after the character to type.
constexpr std::array<StandIn, 9> kStandIns932{{
    {0x00A5, 0xFFE5, ""},  // yen sign
    {0x301C, 0xFF5E, "code page 932's wave dash"},
    {0x2016, 0x2225, ""},  // double vertical line
    {0x2212, 0xFF0D, ""},  // minus sign
    {0x2014, 0x2015, ""},  // em dash
    {0x00A2, 0xFFE0, ""},  // cent sign
    {0x00A3, 0xFFE1, ""},  // pound sign
    {0x00AC, 0xFFE2, ""},  // not sign
    {0x203E, 0xFFE3, ""},  // overline
}};
constexpr std::array<StandIn, 1> kStandIns949{{
    {0x20A9, 0xFFE6, ""},  // won sign
}};

// In the fuzz targets' order, which their seeds choose by (fuzz/make-reader-seeds).
// The fonts of 932 and 949 draw the byte 0x5C as their currency sign, which
// the code page has not under its own code point.
constexpr std::array<CodePageRow, 14> kTable{{
    {874, "Thai", k874, "windows-874", false, {}, 0, {}},
    {932, "Japanese", k932, "shift_jis", true, kStandIns932, 0x00A5, "Japanese"},
    {936, "Simplified Chinese", k936, "gbk", true, {}, 0, {}},
    {949, "Korean", k949, "euc-kr", true, kStandIns949, 0x20A9, "Korean"},
    {950, "Traditional Chinese", k950, "big5", true, {}, 0, {}},
    {1250, "Central European", k1250, "windows-1250", false, {}, 0, {}},
    {1251, "Cyrillic", k1251, "windows-1251", false, {}, 0, {}},
    {1252, "Western", k1252, "windows-1252", false, {}, 0, {}},
    {1253, "Greek", k1253, "windows-1253", false, {}, 0, {}},
    {1254, "Turkish", k1254, "windows-1254", false, {}, 0, {}},
    {1255, "Hebrew", k1255, "windows-1255", false, {}, 0, {}},
    {1256, "Arabic", k1256, "windows-1256", false, {}, 0, {}},
    {1257, "Baltic", k1257, "windows-1257", false, {}, 0, {}},
    {1258, "Vietnamese", k1258, "windows-1258", false, {}, 0, {}},
}};

// Checked before the table, so these names map to kUtf8; the first is the one encodingName writes.
constexpr Names<3> kUtf8Names{"utf-8", "utf8", "utf-8-sig"};

// The number after a prefix of a code page's name ("cp", "windows-", none).
std::optional<unsigned> codePageNumber(std::string_view name) {
  // "windows-" is tried before "windows", so "windows-1252" parses and "windows1252" does too; the
  // empty prefix, last, takes a bare number such as "437".
  for (const std::string_view prefix : {"cp", "windows-", "windows", "ms", ""}) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    unsigned number = 0;
    // For an unsigned type from_chars takes no sign, so "cp-5" fails here; a value too large for
    // unsigned sets ec and is rejected.
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole remainder must be digits and not zero: "cp932x" and "cp0" fail this prefix and the
    // later ones, so the name gives nullopt.
    if (!digits.empty() && ec == std::errc{} && ptr == digits.data() + digits.size() &&
        number != 0) {
      return number;
    }
  }
  return std::nullopt;
}

// The names are letters, digits and '-': quoted, they are JSON.
void appendQuoted(std::string& out, std::string_view word) {
  out.append(1, '"').append(word).append(1, '"');
}

}  // namespace

std::span<const CodePageRow> codePageTable() {
  return kTable;
}

// A linear search over the table's 14 rows; the table's order does not matter here.
const CodePageRow* codePageRow(unsigned number) {
  const auto row = std::find_if(kTable.begin(), kTable.end(),
                                [&](const CodePageRow& r) { return r.number == number; });
  return row == kTable.end() ? nullptr : &*row;
}

std::optional<unsigned> encodingNamed(std::string_view name) {
  // Normalised before matching: "Shift_JIS" becomes "shift-jis", which is one of code page 932's
  // names.
  std::string key = lowerCase(name);
  std::replace(key.begin(), key.end(), '_', '-');
  if (std::find(kUtf8Names.begin(), kUtf8Names.end(), key) != kUtf8Names.end()) return kUtf8;
  for (const CodePageRow& row : kTable) {
    if (std::find(row.names.begin(), row.names.end(), key) != row.names.end()) return row.number;
  }
  // A name outside every list still counts when it is numeric, so "cp437" gives 437 though the
  // table has no row for it.
  return codePageNumber(key);
}

std::string encodingName(unsigned encoding) {
  // Reverses encodingNamed for the names the harness writes: 65001 gives "utf-8", 932 gives
  // "cp932" from its row, and 437, with no row, gives "cp437".
  if (encoding == kUtf8) return std::string(kUtf8Names.front());
  if (const CodePageRow* row = codePageRow(encoding)) return std::string(row->names.front());
  return "cp" + std::to_string(encoding);
}

std::shared_ptr<const CodePage> openCodePage(unsigned number) {
  const CodePageRow* row = codePageRow(number);
  // Only a double-byte row passes its browser decoder name; a single-byte page and a page the
  // table lacks get an empty name.
  return std::make_shared<const CodePage>(
      number, row != nullptr && row->doubleByte ? row->browserDecoder : std::string_view());
}

std::string codePageTableJson() {
  std::string out = "[";
  for (const CodePageRow& row : kTable) {
    // The output is "[" until the first row is added, so a comma goes only between rows.
    if (out.size() > 1) out += ',';
    out.append(R"({"number":)").append(std::to_string(row.number)).append(R"(,"language":)");
    appendQuoted(out, row.language);
    out.append(R"(,"names":[)");
    for (const std::string_view name : row.names) {
      // Names are compared by their text, so a comma goes before every name but the row's first.
      if (name != row.names.front()) out += ',';
      appendQuoted(out, name);
    }
    out.append(R"(],"decoder":)");
    appendQuoted(out, row.browserDecoder);
    out.append(R"(,"doubleByte":)").append(row.doubleByte ? "true" : "false").append("}");
  }
  return out + "]";
}

}  // namespace quillmark::harness
