// Code page decoding in the browser build. The C library's iconv, as on
// Linux, knows the single-byte Windows code pages as CPN but not all the
// double-byte ones, or not as Windows maps them: those go to the browser's
// own decoders (TextDecoder), whose Shift_JIS, GBK, EUC-KR and Big5 are the
// Windows code pages 932, 936, 949 and 950.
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

// One of the two: iconv's converter, or the name of the browser's decoder.
struct Converter {
  iconv_t iconv = reinterpret_cast<iconv_t>(-1);
  const char* browserDecoder = nullptr;
};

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
// clang-format on

std::optional<std::string> decodeInBrowser(const char* decoder, std::string_view bytes) {
  // No character takes more than four bytes in UTF-8, nor less than one byte
  // of the code page; and one more for the NUL the copy ends with.
  std::string out(4 * bytes.size() + 1, '\0');
  const int written = quillmarkDecode(decoder, bytes.data(), static_cast<int>(bytes.size()),
                                      out.data(), static_cast<int>(out.size()));
  if (written < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// As on Linux (code_page_posix.cpp).
std::optional<std::string> decodeWithIconv(iconv_t converter, std::string_view bytes) {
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

}  // namespace

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(codePage) {
  auto converter = std::make_unique<Converter>();
  for (const auto& [known, name] : kBrowserDecoders) {
    if (known == codePage_ && quillmarkHasDecoder(name) != 0) converter->browserDecoder = name;
  }
  if (converter->browserDecoder == nullptr) {
    converter->iconv = iconv_open("UTF-8", ("CP" + std::to_string(codePage_)).c_str());
    if (converter->iconv == reinterpret_cast<iconv_t>(-1)) {
      throw std::invalid_argument("this system has no converter for code page " +
                                  std::to_string(codePage_));
    }
  }
  converter_ = converter.release();
}

CodePageDecoder::~CodePageDecoder() {
  auto* converter = static_cast<Converter*>(converter_);
  if (converter->iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(converter->iconv);
  delete converter;
}

std::optional<std::string> CodePageDecoder::decode(std::string_view bytes) const {
  const auto* converter = static_cast<const Converter*>(converter_);
  if (converter->browserDecoder != nullptr) {
    return decodeInBrowser(converter->browserDecoder, bytes);
  }
  return decodeWithIconv(converter->iconv, bytes);
}

}  // namespace quillmark::harness
