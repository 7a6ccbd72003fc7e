// Code pages in the browser build. The C library's iconv, as on Linux, knows
// the single-byte Windows code pages as CPN, but the double-byte ones not at
// all or not as Windows maps them: those go to the browser's own decoders
// (TextDecoder), whose Shift_JIS, GBK, EUC-KR and Big5 are the Windows code
// pages 932, 936, 949 and 950. A browser encodes only UTF-8, so the way back
// is the decoder's table turned round (encodeWithTable).
#include <emscripten/emscripten.h>
#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/harness/code_page.h"

namespace quillmark::harness {
namespace {

constexpr std::array<std::pair<unsigned, const char*>, 4> kBrowserDecoders{{
    {932, "shift_jis"},
    {936, "gbk"},
    {949, "euc-kr"},
    {950, "big5"},
}};

// clang-format off
EM_JS(int, quillmarkHasDecoder, (const char* name), {
  try {
    new TextDecoder(UTF8ToString(name));
    return 1;
  } catch (e) {
    return 0;
  }
});

// The UTF-8 of the bytes into out, which holds capacity bytes; -1 when they
// are not whole, valid characters.
EM_JS(int, quillmarkDecode, (const char* name, const char* bytes, int count, char* out,
                             int capacity), {
  var text;
  try {
    text = new TextDecoder(UTF8ToString(name), {fatal: true})
               .decode(HEAPU8.subarray(bytes, bytes + count));
  } catch (e) {
    return -1;
  }
  if (lengthBytesUTF8(text) >= capacity) return -1;
  return stringToUTF8(text, out, capacity);
});

// The code page's bytes of the UTF-8 text into out, which holds capacity
// bytes; -1 when the code page lacks one of its characters. The table, code
// point to bytes, is every one- and two-byte sequence the decoder takes,
// decoded all at once, each followed by a line feed that a rejected sequence
// leaves standing; kept for the page's life. Where the decoder gives one
// character for two sequences, the first in byte order is the one written,
// as Windows does, but for code page 932's duplicates in lead bytes ED and
// EE (NEC's selection of IBM's characters), which Windows writes as IBM's
// own at FA to FC.
EM_JS(int, quillmarkEncode, (const char* name, const char* utf8, int count, char* out,
                             int capacity), {
  var decoder = UTF8ToString(name);
  var tables = globalThis.quillmarkEncodeTables || (globalThis.quillmarkEncodeTables = {});
  var table = tables[decoder];
  if (!table) {
    var sequences = [];
    for (var single = 0; single < 0x100; ++single) {
      if (single !== 0x0a) sequences.push([single]);
    }
    for (var lead = 0x81; lead < 0xff; ++lead) {
      for (var trail = 0x40; trail < 0xff; ++trail) sequences.push([lead, trail]);
    }
    var bytes = new Uint8Array(sequences.reduce(function(n, s) { return n + s.length + 1; }, 0));
    var at = 0;
    sequences.forEach(function(s) {
      bytes.set(s, at);
      bytes[at + s.length] = 0x0a;
      at += s.length + 1;
    });
    var pieces = new TextDecoder(decoder).decode(bytes).split('\n');
    table = new Map([['\n', [0x0a]]]);
    sequences.forEach(function(s, i) {
      var codePoints = Array.from(pieces[i]);
      if (codePoints.length !== 1 || codePoints[0] === '\ufffd') return;
      if (decoder === 'shift_jis' && (s[0] === 0xed || s[0] === 0xee)) return;
      if (!table.has(codePoints[0])) table.set(codePoints[0], s);
    });
    tables[decoder] = table;
  }
  var text = new TextDecoder().decode(HEAPU8.subarray(utf8, utf8 + count));
  var written = 0;
  for (var character of text) {
    var sequence = table.get(character);
    if (!sequence || written + sequence.length > capacity) return -1;
    HEAPU8.set(sequence, out + written);
    written += sequence.length;
  }
  return written;
});
// clang-format on

std::optional<std::string> convertInBrowser(int (*convert)(const char*, const char*, int, char*,
                                                           int),
                                            const char* decoder, std::string_view bytes) {
  // No character takes more than four bytes in UTF-8 or two in the code
  // page, nor less than one; and one more for the NUL a decoded copy ends
  // with.
  std::string out(4 * bytes.size() + 1, '\0');
  const int written = convert(decoder, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                              static_cast<int>(out.size()));
  if (written < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

void* openIconv(const std::string& to, const std::string& from, unsigned number) {
  const iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::invalid_argument("this system has no converter for code page " +
                                std::to_string(number));
  }
  return converter;
}

// As on Linux (code_page_posix.cpp).
std::optional<std::string> convertWithIconv(void* handle, std::string_view bytes) {
  const auto converter = static_cast<iconv_t>(handle);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string out(4 * bytes.size() + 4, '\0');
  std::string in(bytes);
  char* inNext = in.data();
  std::size_t inLeft = in.size();
  char* outNext = out.data();
  std::size_t outLeft = out.size();
  if (iconv(converter, &inNext, &inLeft, &outNext, &outLeft) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &outNext, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return std::nullopt;
  }
  out.resize(out.size() - outLeft);
  return out;
}

const char* browserDecoder(unsigned number) {
  for (const auto& [known, name] : kBrowserDecoders) {
    if (known == number && quillmarkHasDecoder(name) != 0) return name;
  }
  return nullptr;
}

}  // namespace

// With a browser decoder, decoder_ is its name and encoder_ is null; else
// both are iconv's.
CodePage::CodePage(unsigned number) : number_(number) {
  if (const char* name = browserDecoder(number)) {
    decoder_ = const_cast<char*>(name);
    return;
  }
  const std::string name = "CP" + std::to_string(number);
  decoder_ = openIconv("UTF-8", name, number);
  try {
    encoder_ = openIconv(name, "UTF-8", number);
  } catch (...) {
    iconv_close(static_cast<iconv_t>(decoder_));
    throw;
  }
}

CodePage::~CodePage() {
  if (encoder_ == nullptr) return;
  iconv_close(static_cast<iconv_t>(encoder_));
  iconv_close(static_cast<iconv_t>(decoder_));
}

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  if (encoder_ == nullptr) {
    return convertInBrowser(quillmarkDecode, static_cast<const char*>(decoder_), bytes);
  }
  return convertWithIconv(decoder_, bytes);
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  if (encoder_ == nullptr) {
    return convertInBrowser(quillmarkEncode, static_cast<const char*>(decoder_), utf8);
  }
  return convertWithIconv(encoder_, utf8);
}

}  // namespace quillmark::harness
