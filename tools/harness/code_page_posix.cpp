// Code page decoding on Linux: iconv, which knows Windows code page N as CPN.
#include <iconv.h>

#include <stdexcept>

#include "tools/harness/code_page.h"

namespace quillmark::harness {

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(codePage) {
  const std::string number = std::to_string(codePage_);
  const iconv_t converter = iconv_open("UTF-8", ("CP" + number).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::invalid_argument("this system has no converter for code page " + number);
  }
  converter_ = converter;
}

CodePageDecoder::~CodePageDecoder() {
  iconv_close(static_cast<iconv_t>(converter_));
}

std::optional<std::string> CodePageDecoder::decode(std::string_view bytes) const {
  const auto converter = static_cast<iconv_t>(converter_);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  // A character of a Windows code page is at most four bytes long, and no
  // character takes more than four bytes in UTF-8.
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

}  // namespace quillmark::harness
