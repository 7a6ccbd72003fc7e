// Code page decoding on Windows: MultiByteToWideChar, then UTF-16 to UTF-8.
#include <windows.h>

#include <stdexcept>

#include "tools/harness/code_page.h"

namespace quillmark::harness {

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(codePage) {
  if (!IsValidCodePage(codePage)) {
    throw std::invalid_argument("this system has no converter for code page " +
                                std::to_string(codePage));
  }
}

CodePageDecoder::~CodePageDecoder() = default;

std::optional<std::string> CodePageDecoder::decode(std::string_view bytes) const {
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  const int wideSize = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                           wide.data(), static_cast<int>(wide.size()));
  if (wideSize <= 0) return std::nullopt;
  std::string out(4 * static_cast<std::size_t>(wideSize), '\0');
  const int outSize = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, out.data(),
                                          static_cast<int>(out.size()), nullptr, nullptr);
  if (outSize <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(outSize));
  return out;
}

}  // namespace quillmark::harness
