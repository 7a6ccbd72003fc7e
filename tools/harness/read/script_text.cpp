// Reading an author's file as text, and its text as the game's bytes.
#include "tools/harness/read/script_text.h"

#include <algorithm>
#include <utility>

#include "tools/harness/platform/platform.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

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

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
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

// Why a line of bytes is no text of the code page: the first byte that starts
// no character of it.
std::string notInCodePage(std::string_view line, const CodePage& codePage) {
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
         std::to_string(codePage.number()) +
         " (--encoding); save the script in that code page or as UTF-8, and write a byte "
         "meant as it is as \\xHH";
}

// Text in a code page, line by line, as UTF-8. No Windows code page has a
// character with a line feed byte in it.
std::string codePageText(std::string_view bytes, const std::string& path,
                         const CodePage& codePage) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::size_t lineNumber = 1; !bytes.empty(); ++lineNumber) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view line = bytes.substr(0, lf == std::string_view::npos ? lf : lf + 1);
    bytes.remove_prefix(line.size());
    const std::optional<std::string> text = codePage.decode(line);
    if (!text) throw ScriptError(path, lineNumber, notInCodePage(line, codePage));
    out += *text;
  }
  return out;
}

std::optional<ScriptText> utf16ScriptText(std::string_view bytes, const std::string& path) {
  for (const bool bigEndian : {false, true}) {
    const std::string_view mark = bigEndian ? kUtf16BigEndianMark : kUtf16LittleEndianMark;
    if (bytes.starts_with(mark)) {
      return ScriptText{utf16Text(bytes.substr(mark.size()), bigEndian, path), std::nullopt};
    }
  }
  return std::nullopt;
}

}  // namespace

ScriptText decodeScriptText(std::string_view bytes, const std::string& path,
                            const CodePage* codePage) {
  if (std::optional<ScriptText> text = utf16ScriptText(bytes, path)) return std::move(*text);
  const bool marked = bytes.starts_with(kUtf8Mark);
  if (marked) bytes.remove_prefix(kUtf8Mark.size());
  const std::size_t fault = firstNonUtf8(bytes);
  if (fault == std::string_view::npos) return {std::string(bytes), std::nullopt};
  const std::size_t line = lineAt(bytes, fault);
  std::string faultBytes;
  appendEscaped(faultBytes, bytes.substr(fault, 1), false);
  if (codePage != nullptr && !marked) return {codePageText(bytes, path, *codePage), std::nullopt};
  if (codePage != nullptr) {
    throw ScriptError(path, line,
                      "this line is not UTF-8 (" + faultBytes +
                          "), yet the file starts with UTF-8's byte order mark; save it again "
                          "as UTF-8 or in code page " +
                          std::to_string(codePage->number()));
  }
  return {std::string(bytes), TextNote{line, remark("script-not-utf8", {faultBytes})}};
}

std::string gameBytes(std::string_view text, const CodePage* codePage) {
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
  const std::string codePageName = "code page " + std::to_string(codePage->number());
  std::string out;
  while (!text.empty()) {
    const Utf8Character character = firstUtf8Character(text);
    if (character.length == 0) {
      std::string byte;
      appendEscaped(byte, text.substr(0, 1), false);
      throw UnencodableText("the byte " + byte + " is not UTF-8, so it is no text for " +
                            codePageName + " (--encoding)");
    }
    const std::string_view piece = text.substr(0, character.length);
    const std::optional<std::string> bytes = encoded(piece);
    if (!bytes) {
      throw UnencodableText(codePageName + " (--encoding) has no character " +
                            codePointName(character.codePoint) + " '" + shown(piece) +
                            "'; write it as a character the code page has, or the bytes the "
                            "game must get as \\xHH");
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
      out += gameBytes(line, codePage);
    } catch (const UnencodableText& e) {
      throw ScriptError(path, lineNumber, e.what());
    }
  }
  return out;
}

}  // namespace quillmark::harness
