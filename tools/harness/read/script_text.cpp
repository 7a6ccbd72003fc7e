// Reading an author's file as text, and its text as the game's bytes.
#include "tools/harness/read/script_text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "tools/harness/platform/platform.h"
#include "tools/harness/read/code_pages.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/read/stand_in.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::size_t firstNonAscii(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return i;
  }
  return std::string_view::npos;
}

// The name a line declares, as Python and Emacs read a declaration; empty
// when it declares none.
std::string nameDeclaredOn(std::string_view line) {
  line = trimBlanks(line);
  if (!line.starts_with('#')) return {};
  for (std::size_t at = line.find("coding"); at != std::string_view::npos;
       at = line.find("coding", at + 1)) {
    // The word is coding, encoding or fileencoding, after a blank, '#' or ';'
    // ("-*- mode: x;coding: y -*-"): a mention of --encoding declares nothing.
    std::size_t word = at;
    for (const std::string_view before : {"en", "file"}) {
      if (line.substr(0, word).ends_with(before)) word -= before.size();
    }
    if (word == 0 || std::string_view(" \t#;").find(line[word - 1]) == std::string_view::npos) {
      continue;
    }
    std::string_view rest = line.substr(at + 6);
    if (rest.empty() || (rest.front() != ':' && rest.front() != '=')) continue;
    rest = rest.substr(1);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(kBlanks)));
    const std::size_t end =
        rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
    const std::string_view name = rest.substr(0, end);
    if (!name.empty()) return std::string(name);
  }
  return {};
}

// A declaration: the name it gives and its line.
struct Declaration {
  std::string name;
  std::size_t line;
};

// The declaration on line 1, else on line 2 after a line 1 that is a comment
// or blank, as Python reads one: so a script whose first line says what made
// it declares its encoding on the second.
std::optional<Declaration> declarationIn(std::string_view text) {
  // A CR ends a line too in a file whose lines end in CR alone.
  const std::size_t end = text.find_first_of("\r\n");
  const std::string_view first = text.substr(0, end);
  if (std::string name = nameDeclaredOn(first); !name.empty()) return Declaration{name, 1};
  const std::string_view blank = trimBlanks(first);
  if (end == std::string_view::npos || !(blank.empty() || blank.starts_with('#'))) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(end + 1);
  if (text[end] == '\r' && rest.starts_with('\n')) rest.remove_prefix(1);
  if (std::string name = nameDeclaredOn(rest.substr(0, rest.find_first_of("\r\n")));
      !name.empty()) {
    return Declaration{name, 2};
  }
  return std::nullopt;
}

// The encoding a declaration names. Throws ScriptError at its line for a name
// the harness does not know.
unsigned declaredNumber(const Declaration& declaration, const std::string& path) {
  if (const std::optional<unsigned> encoding = encodingNamed(declaration.name)) return *encoding;
  throw ScriptError(path, declaration.line,
                    "line " + std::to_string(declaration.line) + " declares the encoding " +
                        quotedBytes(declaration.name) +
                        ", which the harness does not know; name utf-8 or a Windows code page "
                        "(cp932 or shift_jis, cp936 or gbk, cp1252, ...)");
}

constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The file with LF for each CR when no LF is in it: its lines end in CR alone,
// as old editors save them, and the author's editor shows a line at each.
// nullopt for any other file, whose lines end in LF or CR LF. Read by units
// of UTF-16 after its byte order mark, else by bytes: no code page has a
// character with a CR or LF byte in it.
std::optional<std::string> withLineFeeds(std::string_view bytes) {
  std::size_t width = 1;
  std::size_t low = 0;  // where a unit's low byte stands
  std::size_t start = 0;
  if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
    width = 2;
    low = bytes.starts_with(kUtf16BigEndianMark) ? 1 : 0;
    start = 2;
  }
  const auto isUnit = [&](std::size_t at, char c) {
    for (std::size_t i = 0; i < width; ++i) {
      if (bytes[at + i] != (i == low ? c : '\0')) return false;
    }
    return true;
  };
  bool carriageReturn = false;
  for (std::size_t at = start; at + width <= bytes.size(); at += width) {
    if (isUnit(at, '\n')) return std::nullopt;
    carriageReturn = carriageReturn || isUnit(at, '\r');
  }
  if (!carriageReturn) return std::nullopt;
  std::string out(bytes);
  for (std::size_t at = start; at + width <= bytes.size(); at += width) {
    if (isUnit(at, '\r')) out[at + low] = '\n';
  }
  return out;
}

// The 1-based line that the byte at offset stands on.
std::size_t lineAt(std::string_view text, std::size_t offset) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
}

// Bytes in a message: valid UTF-8 of printable characters as it is, the rest
// in the script's escapes.
std::string shown(std::string_view bytes) {
  std::string out;
  TextDisplay().appendEscaped(out, bytes, false);
  return out;
}

// UTF-16 after its byte order mark, as UTF-8. Done here rather than by the
// system's converters so that a fault is named at its line.
std::string utf16Text(std::string_view bytes, bool bigEndian, const std::string& path) {
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t {
    const char32_t first = static_cast<unsigned char>(bytes[2 * i]);
    const char32_t second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  const auto isHigh = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto isLow = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(bytes.size());
  std::size_t line = 1;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t codePoint = unit(i);
    if (isHigh(codePoint) && i + 1 < units && isLow(unit(i + 1))) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (isHigh(codePoint) || isLow(codePoint)) {
      throw ScriptError(path, line,
                        "the UTF-16 surrogate " + codePointName(codePoint) +
                            " stands alone, with no partner: the file is damaged, or "
                            "is not UTF-16 although it starts with UTF-16's byte order mark");
    }
    appendUtf8(out, codePoint);
    if (codePoint == '\n') ++line;
  }
  if (bytes.size() % 2 != 0) {
    throw ScriptError(path, line,
                      "the file ends in half a UTF-16 character (its size after the byte order "
                      "mark is an odd number of bytes): it is cut short");
  }
  return out;
}

// "code page 936", "code pages 936, 950 and 1252".
std::string codePagesNamed(const std::vector<unsigned>& numbers) {
  std::string out = numbers.size() == 1 ? "code page " : "code pages ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[i]);
  }
  return out;
}

// The code page of the table numbered so, opened once for the process: a
// refusal tries every one. Null where the system cannot convert it.
const CodePage* tableCodePage(unsigned number) {
  static std::vector<std::pair<unsigned, std::shared_ptr<const CodePage>>> opened;
  for (const auto& [known, page] : opened) {
    if (known == number) return page.get();
  }
  std::shared_ptr<const CodePage> page;
  try {
    page = openCodePage(number);
  } catch (const std::invalid_argument&) {
    // Not on this system: it names no code page it cannot read.
  }
  opened.emplace_back(number, page);
  return page.get();
}

// Whether a reading holds characters an author types: no C1 control, which
// Windows gives for the bytes a single-byte code page leaves undefined (where
// iconv refuses them), and no private use character (a code page's
// user-defined rows).
bool clean(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const Utf8Character c = firstUtf8Character(rest);
    if ((c.codePoint >= 0x80 && c.codePoint <= 0x9F) ||
        (c.codePoint >= 0xE000 && c.codePoint <= 0xF8FF)) {
      return false;
    }
    rest.remove_prefix(c.length == 0 ? 1 : c.length);
  }
  return true;
}

// The code pages of the table in which the file reads cleanly, every byte of
// it a character (clean), double-byte first; but except, which the caller has tried. One the
// system cannot convert is left out.
std::vector<unsigned> codePagesReading(std::string_view bytes, unsigned except) {
  std::vector<unsigned> reading;
  // The double-byte ones first: text whose bytes make their pairs is seldom
  // single-byte text.
  for (const bool doubleByte : {true, false}) {
    for (const CodePageRow& row : codePageTable()) {
      if (row.number == except || row.doubleByte != doubleByte) continue;
      const CodePage* page = tableCodePage(row.number);
      if (page == nullptr) continue;
      if (const std::optional<std::string> text = page->decode(bytes); text && clean(*text)) {
        reading.push_back(row.number);
      }
    }
  }
  return reading;
}

// What a refusal of bytes that do not read adds: the code pages of the table
// in which the whole file reads, and the line that says so.
std::string wholeFileReadsIn(std::string_view bytes, unsigned except) {
  const std::vector<unsigned> reading = codePagesReading(bytes, except);
  if (reading.empty()) return "; the whole file reads in none of the code pages the harness knows";
  std::string declaration = codingDeclaration(reading.front());
  declaration.pop_back();
  return "; the whole file reads as " + codePagesNamed(reading) +
         (reading.size() == 1 ? ": if it is saved in it, say so on its first line: '"
                              : ": if it is saved in one of them, say which on its first line: '") +
         declaration + "'";
}

// The first pair of bytes that a double-byte code page among codePages
// reads as a character whose second byte is a backslash or a vertical bar:
// read byte by byte, that byte would be syntax. Each such code page with its
// character.
struct SyntaxTrail {
  std::size_t at = std::string_view::npos;  // its first byte's offset
  std::vector<std::pair<unsigned, std::string>> readings;
};

SyntaxTrail firstSyntaxTrail(std::string_view bytes, const std::vector<unsigned>& codePages) {
  SyntaxTrail first;
  for (const unsigned number : codePages) {
    const CodePageRow* row = codePageRow(number);
    if (row == nullptr || !row->doubleByte) continue;
    const CodePage* page = tableCodePage(number);
    for (std::size_t at = 0; at < bytes.size() && at <= first.at;) {
      if (static_cast<unsigned char>(bytes[at]) < 0x80 || page->decode(bytes.substr(at, 1))) {
        ++at;
        continue;
      }
      const std::optional<std::string> text = page->decode(bytes.substr(at, 2));
      if (text && (bytes[at + 1] == '\\' || bytes[at + 1] == '|')) {
        if (at < first.at) first = SyntaxTrail{at, {}};
        first.readings.emplace_back(number, *text);
        break;
      }
      at += text ? 2u : 1u;
    }
  }
  return first;
}

// Bytes as escapes, every one: "\xb3\x5c".
std::string hexEscapes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
  }
  return out;
}

// Why a line of bytes is no text of the code page: the first byte that starts
// no character of it.
std::string notInCodePage(std::string_view line, const CodePage& codePage,
                          std::string_view namedBy) {
  constexpr std::size_t kLongestCharacter = 4;
  std::size_t at = 0;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 1;
    while (length <= std::min(kLongestCharacter, line.size() - at) &&
           !codePage.decode(line.substr(at, length))) {
      ++length;
    }
    if (length > std::min(kLongestCharacter, line.size() - at)) break;
    at += length;
  }
  std::string before;
  if (const std::optional<std::string> text = codePage.decode(line.substr(0, at))) {
    before = " after '" + shown(trimBlanks(*text)) + "'";
  }
  std::string where;
  TextDisplay::escapingNonAscii().appendEscaped(where, line.substr(at, 2), false);
  return "the bytes " + where + before + " are no character of code page " +
         std::to_string(codePage.number()) + " (" + std::string(namedBy) +
         "); save the script in that code page or as UTF-8, and write a byte meant as it is as "
         "\\xHH";
}

// The characters of a line of a code page whose text the code page encodes
// as other bytes, placed after offset in the text.
void keepOwnBytes(std::string_view line, std::size_t offset, const CodePage& codePage,
                  std::vector<KeptBytes>& kept) {
  constexpr std::size_t kLongestCharacter = 4;
  while (!line.empty()) {
    std::size_t length = 1;
    std::optional<std::string> text;
    while (length <= std::min(kLongestCharacter, line.size()) &&
           !(text = codePage.decode(line.substr(0, length)))) {
      ++length;
    }
    if (!text) return;  // the line decoded whole, so this cannot be
    const std::string_view character = line.substr(0, length);
    if (codePage.encode(*text) != character) {
      kept.push_back({offset, text->size(), std::string(character)});
    }
    offset += text->size();
    line.remove_prefix(length);
  }
}

// Text in a code page, line by line, as UTF-8; the lines' own bytes kept where
// keep is given. No Windows code page has a character with a line feed byte in
// it. namedBy: what named the code page, for the messages.
std::string codePageText(std::string_view bytes, const std::string& path, const CodePage& codePage,
                         std::string_view namedBy, std::vector<KeptBytes>* keep = nullptr) {
  const std::string_view whole = bytes;
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::size_t lineNumber = 1; !bytes.empty(); ++lineNumber) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view line = bytes.substr(0, lf == std::string_view::npos ? lf : lf + 1);
    bytes.remove_prefix(line.size());
    const std::optional<std::string> text = codePage.decode(line);
    if (!text) {
      throw ScriptError(
          path, lineNumber,
          notInCodePage(line, codePage, namedBy) + wholeFileReadsIn(whole, codePage.number()));
    }
    if (keep != nullptr && firstNonAscii(line) != std::string_view::npos &&
        codePage.encode(*text) != line) {
      keepOwnBytes(line, out.size(), codePage, *keep);
    }
    out += *text;
  }
  return out;
}

std::optional<ScriptText> utf16ScriptText(std::string_view bytes, const std::string& path) {
  for (const bool bigEndian : {false, true}) {
    const std::string_view mark = bigEndian ? kUtf16BigEndianMark : kUtf16LittleEndianMark;
    if (bytes.starts_with(mark)) {
      return ScriptText{utf16Text(bytes.substr(mark.size()), bigEndian, path), std::nullopt, {}};
    }
  }
  return std::nullopt;
}

// The text of a file saved in code page number, which namedBy named; the
// game's code page keeps the file's own bytes where its text alone would give
// others.
ScriptText textInCodePage(std::string_view bytes, const std::string& path, unsigned number,
                          std::string_view namedBy, const CodePage* codePage) {
  ScriptText text;
  if (codePage != nullptr && codePage->number() == number) {
    text.text = codePageText(bytes, path, *codePage, namedBy, &text.kept);
    return text;
  }
  std::shared_ptr<const CodePage> own;
  try {
    own = openCodePage(number);
  } catch (const std::invalid_argument& e) {
    throw ScriptError(path, 1,
                      "the file is saved in code page " + std::to_string(number) + ": " + e.what());
  }
  text.text = codePageText(bytes, path, *own, namedBy);
  return text;
}

// The declaration without its line end, for messages.
std::string declarationShown(unsigned encoding) {
  std::string declaration = codingDeclaration(encoding);
  declaration.pop_back();
  return "'" + declaration + "'";
}

// A note when text read as UTF-8 reads in the game's code page too, as other
// text: the author may have saved it in either.
TextNote noteOnTwoReadings(std::string_view bytes, const CodePage& codePage) {
  const std::string number = std::to_string(codePage.number());
  return TextNote{
      lineAt(bytes, firstNonAscii(bytes)),
      remark("script-reads-two-ways", {number, number, declarationShown(codePage.number()),
                                       encodingName(codePage.number()), declarationShown(kUtf8)})};
}

// Whether the code page has every character of valid UTF-8 text, each of
// them as itself.
bool wholeIn(std::string_view text, const CodePage& codePage) {
  const std::optional<std::string> bytes = codePage.encode(text);
  return bytes && codePage.decode(*bytes) == text;
}

// The first run of text beyond ASCII, up to a blank or a quote, for a message:
// what two readings of a line make of it.
std::string_view firstNonAsciiRun(std::string_view text) {
  constexpr std::size_t kMost = 24;
  const std::size_t first = firstNonAscii(text);
  if (first == std::string_view::npos) return {};
  std::size_t end = first;
  while (end < text.size() && end - first < kMost &&
         std::string_view(" \t\r\n\"'").find(text[end]) == std::string_view::npos) {
    const std::size_t length = firstUtf8Character(text.substr(end)).length;
    end += length == 0 ? 1 : length;
  }
  return text.substr(first, end - first);
}

// The remark at line 1 where two say different things of how the file is
// saved: what said the one (line is the declaration's; 0 for
// --file-encoding), what says the other, which was taken and why.
TextNote disagreement(std::size_t line, unsigned said, std::string_view against,
                      std::string_view taken, std::string_view why) {
  const std::string saidBy =
      line > 0 ? "line " + std::to_string(line) + "'s declaration" : std::string("--file-encoding");
  return TextNote{
      1, remark("script-encodings-disagree", {saidBy, encodingName(said), against, taken, why})};
}

// The text of a file that starts with a byte order mark; nullopt for one
// that does not.
std::optional<ScriptText> markedText(std::string_view bytes, const std::string& path) {
  if (std::optional<ScriptText> text = utf16ScriptText(bytes, path)) return text;
  if (!bytes.starts_with(kUtf8Mark)) return std::nullopt;
  bytes.remove_prefix(kUtf8Mark.size());
  if (const std::size_t fault = firstNonUtf8(bytes); fault != std::string_view::npos) {
    throw ScriptError(path, lineAt(bytes, fault),
                      "this line is not UTF-8 (" + shown(bytes.substr(fault, 1)) +
                          "), yet the file starts with UTF-8's byte order mark; save it again "
                          "as UTF-8, or declare the code page it is saved in");
  }
  return ScriptText{std::string(bytes), std::nullopt, {}};
}

}  // namespace

std::string codingDeclaration(unsigned encoding) {
  return "# coding: " + encodingName(encoding) + "\n";
}

std::optional<unsigned> declaredEncoding(std::string_view bytes, const std::string& path) {
  // A byte order mark says more than any line (decodeScriptText).
  if (bytes.starts_with(kUtf8Mark) || bytes.starts_with(kUtf16LittleEndianMark) ||
      bytes.starts_with(kUtf16BigEndianMark)) {
    return std::nullopt;
  }
  const std::optional<Declaration> declaration = declarationIn(bytes);
  if (!declaration) return std::nullopt;
  return declaredNumber(*declaration, path);
}

ScriptText decodeScriptText(std::string_view bytes, const std::string& path,
                            const CodePage* codePage, std::optional<unsigned> fileEncoding,
                            std::string_view codePageNamedBy) {
  const std::optional<std::string> fed = withLineFeeds(bytes);
  if (fed) bytes = *fed;
  // The reading rule: the first of these that says how the file is saved.
  // 1. A byte order mark. Where nothing names a code page, a file that is not
  // UTF-8 after UTF-8's mark is read as one without it: its bytes as they are.
  if (bytes.starts_with(kUtf8Mark) && codePage == nullptr && !fileEncoding &&
      firstNonUtf8(bytes.substr(kUtf8Mark.size())) != std::string_view::npos &&
      !declarationIn(bytes.substr(kUtf8Mark.size()))) {
    bytes.remove_prefix(kUtf8Mark.size());
  } else if (std::optional<ScriptText> text = markedText(bytes, path)) {
    // --file-encoding is for the files that say nothing: a mark outweighs it
    // without a word.
    const std::optional<Declaration> declaration = declarationIn(text->text);
    const unsigned said = declaration ? declaredNumber(*declaration, path) : kUtf8;
    if (said != kUtf8) {
      const std::string mark = bytes.starts_with(kUtf8Mark) ? "UTF-8" : "UTF-16";
      text->note = disagreement(
          declaration->line, said, "the file starts with " + mark + "'s byte order mark", mark,
          "a byte order mark says more than a declaration; take the line away, or save the "
          "file again without the mark");
    }
    return std::move(*text);
  }
  // 2. A declaration on line 1 or 2; 3. --file-encoding.
  const std::optional<Declaration> declaration = declarationIn(bytes);
  const std::optional<unsigned> said =
      declaration ? std::optional(declaredNumber(*declaration, path)) : fileEncoding;
  const bool utf8 = firstNonUtf8(bytes) == std::string_view::npos;
  if (said && *said != kUtf8) {
    const std::string namedBy = declaration
                                    ? "declared on line " + std::to_string(declaration->line)
                                    : std::string("--file-encoding");
    const std::size_t line = declaration ? declaration->line : 0;
    if (!utf8 || firstNonAscii(bytes) == std::string_view::npos) {
      return textInCodePage(bytes, path, *said, namedBy, codePage);
    }
    // Bytes that are UTF-8 too: the file may have been saved again as UTF-8
    // with the old declaration kept.
    ScriptText text;
    try {
      text = textInCodePage(bytes, path, *said, namedBy, codePage);
    } catch (const ScriptError&) {
      text = ScriptText{std::string(bytes), std::nullopt, {}};
      text.note = disagreement(line, *said,
                               "its bytes are no text of " + encodingName(*said) + " and are UTF-8",
                               "UTF-8",
                               "bytes that cannot be in a code page say more than its name; if "
                               "the file is saved as UTF-8, declare utf-8 instead");
      return text;
    }
    if (text.text != bytes &&
        wholeIn(bytes, codePage != nullptr && codePage->number() == *said ? *codePage
                                                                          : *openCodePage(*said))) {
      text.note = disagreement(
          line, *said,
          "its bytes are UTF-8 too, for other text ('" + shown(firstNonAsciiRun(bytes)) +
              "' as UTF-8)",
          encodingName(*said) + " ('" + shown(firstNonAsciiRun(text.text)) + "')",
          "a declaration says more than the bytes; if the file is saved as UTF-8, declare utf-8 "
          "instead");
    }
    return text;
  }
  if (said) {
    if (utf8) return ScriptText{std::string(bytes), std::nullopt, {}};
    const std::size_t fault = firstNonUtf8(bytes);
    throw ScriptError(
        path, lineAt(bytes, fault),
        "this line is not UTF-8 (" + shown(bytes.substr(fault, 1)) + "), yet the file " +
            (declaration ? "declares utf-8 on line " + std::to_string(declaration->line)
                         : std::string("is named UTF-8 by --file-encoding")) +
            "; save it again as UTF-8, or declare the code page it is saved in");
  }
  // 4. Bytes that are UTF-8 and text of the game's code page: the reading
  // whose every character the game's code page has, UTF-8 where both are.
  if (utf8) {
    ScriptText text{std::string(bytes), std::nullopt, {}};
    if (codePage == nullptr || codePage->number() == kUtf8 ||
        firstNonAscii(bytes) == std::string_view::npos) {
      return text;
    }
    const std::optional<std::string> other = codePage->decode(bytes);
    if (!other || *other == bytes) return text;
    if (!wholeIn(bytes, *codePage)) {
      ScriptText read = textInCodePage(bytes, path, codePage->number(), codePageNamedBy, codePage);
      const std::string number = std::to_string(codePage->number());
      read.note =
          TextNote{lineAt(bytes, firstNonAscii(bytes)),
                   remark("script-read-in-code-page",
                          {number, shown(firstNonAsciiRun(read.text)),
                           shown(firstNonAsciiRun(bytes)), number, declarationShown(kUtf8)})};
      return read;
    }
    text.note = noteOnTwoReadings(bytes, *codePage);
    return text;
  }
  // 5. The game's code page.
  if (codePage != nullptr) {
    return textInCodePage(bytes, path, codePage->number(), codePageNamedBy, codePage);
  }
  // No code page: the bytes go to the plug-in as they are, unless read so
  // they would hold syntax the author never typed.
  const std::size_t fault = firstNonUtf8(bytes);
  const std::vector<unsigned> reading = codePagesReading(bytes, 0);
  if (const SyntaxTrail trail = firstSyntaxTrail(bytes, reading); !trail.readings.empty()) {
    const bool backslash = bytes[trail.at + 1] == '\\';
    std::string readings;
    std::string declarations;
    for (const auto& [number, text] : trail.readings) {
      const bool last = &text == &trail.readings.back().second;
      const std::string between = readings.empty() ? "" : last ? " and " : ", ";
      readings += between + "'" + text + "' in code page " + std::to_string(number);
      declarations += (declarations.empty() ? "" : last ? " or " : ", ") + declarationShown(number);
    }
    throw ScriptError(
        path, lineAt(bytes, trail.at),
        "this line is not UTF-8 (" + hexEscapes(bytes.substr(trail.at, 2)) +
            "), and no code page is named: those bytes are " + readings +
            ", whose second byte is " + (backslash ? "a backslash" : "a vertical bar") +
            ", which read byte by byte would " + (backslash ? "start an escape" : "be a '|'") +
            "; the whole file reads as " + codePagesNamed(reading) +
            ": if it is saved in one of them, say which on its first line (" + declarations +
            "), or name the game's code page with --encoding");
  }
  std::string line1 = codingDeclaration(reading.empty() ? 1252 : reading.front());
  line1.pop_back();
  return {std::string(bytes),
          TextNote{lineAt(bytes, fault),
                   remark("script-not-utf8",
                          {shown(bytes.substr(fault, 1)),
                           reading.empty() ? std::string("none of the harness's code pages")
                                           : codePagesNamed(reading),
                           "'" + line1 + "'"})},
          {}};
}

std::string GameEncoding::bytes(std::string_view piece, Escapes escapes) const {
  const char* const begin = text_.data();
  if (kept_ == nullptr || kept_->empty() || piece.data() < begin ||
      piece.data() + piece.size() > begin + text_.size()) {
    return gameBytes(piece, codePage_, namedBy_, escapes);
  }
  std::size_t at = static_cast<std::size_t>(piece.data() - begin);
  const std::size_t end = at + piece.size();
  auto next =
      std::lower_bound(kept_->begin(), kept_->end(), at,
                       [](const KeptBytes& k, std::size_t offset) { return k.at < offset; });
  std::string out;
  for (; next != kept_->end() && next->at + next->length <= end; ++next) {
    out += gameBytes(text_.substr(at, next->at - at), codePage_, namedBy_, escapes);
    out += next->bytes;
    at = next->at + next->length;
  }
  out += gameBytes(text_.substr(at, end - at), codePage_, namedBy_, escapes);
  return out;
}

std::string gameBytes(std::string_view text, const CodePage* codePage,
                      std::string_view codePageNamedBy, Escapes escapes) {
  if (codePage == nullptr) return std::string(text);
  // Each character must come back as itself, not as a look-alike.
  const auto encoded = [&](std::string_view piece) -> std::optional<std::string> {
    std::optional<std::string> bytes = codePage->encode(piece);
    if (bytes && codePage->decode(*bytes) == piece) return bytes;
    return std::nullopt;
  };
  if (std::optional<std::string> bytes = encoded(text)) return std::move(*bytes);
  // Character by character: some converters decode a letter and the combining
  // mark after it as one precomposed character (iconv's 1255 and 1258), so
  // text may not come back whole although each of its characters does.
  const std::string codePageName =
      "code page " + std::to_string(codePage->number()) + " (" + std::string(codePageNamedBy) + ")";
  std::string out;
  while (!text.empty()) {
    const Utf8Character character = firstUtf8Character(text);
    if (character.length == 0) {
      std::string byte;
      appendEscaped(byte, text.substr(0, 1), false);
      throw UnencodableText("the byte " + byte + " is not UTF-8, so it is no text for " +
                            codePageName);
    }
    const std::string_view piece = text.substr(0, character.length);
    const std::optional<std::string> bytes = encoded(piece);
    if (!bytes) {
      const std::optional<std::string> instead =
          typeInstead(codePage->number(), character.codePoint);
      throw UnencodableText(
          codePageName + " has no character " + codePointName(character.codePoint) + " '" +
          shown(piece) + "'; " +
          instead.value_or(escapes == Escapes::taken
                               ? "write it as a character the code page has, or the bytes the "
                                 "game must get as \\xHH"
                               : "write it as a character the code page has"));
    }
    out += *bytes;
    text.remove_prefix(piece.size());
  }
  return out;
}

std::string recordBytes(std::string_view bytes, const std::string& path, const CodePage* codePage) {
  if (bytes.starts_with(kUtf8Mark)) return std::string(bytes.substr(kUtf8Mark.size()));
  const std::optional<ScriptText> text = utf16ScriptText(bytes, path);
  if (!text) return std::string(bytes);
  std::string out;
  std::string_view rest = text->text;
  for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf == std::string_view::npos ? lf : lf + 1);
    rest.remove_prefix(line.size());
    try {
      out += gameBytes(line, codePage, kEncodingOption, Escapes::none);
    } catch (const UnencodableText& e) {
      throw ScriptError(path, lineNumber, e.what());
    }
  }
  return out;
}

}  // namespace quillmark::harness
