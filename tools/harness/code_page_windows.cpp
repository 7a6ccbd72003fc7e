// Code pages on Windows: MultiByteToWideChar and WideCharToMultiByte, through
// UTF-16.
#include <windows.h>

#include <stdexcept>

#include "tools/harness/code_page.h"

namespace quillmark::harness {
namespace {

std::optional<std::wstring> toWide(unsigned codePage, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  std::wstring wide(bytes.size(), L'\0');
  const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), wide.data(),
                                       static_cast<int>(wide.size()));
  if (size <= 0) return std::nullopt;
  wide.resize(static_cast<std::size_t>(size));
  return wide;
}

// flags and usedDefault as WideCharToMultiByte takes them for the code page.
std::optional<std::string> fromWide(unsigned codePage, const std::wstring& wide, DWORD flags,
                                    BOOL* usedDefault) {
  if (wide.empty()) return std::string();
  std::string out(4 * wide.size(), '\0');
  const int size =
      WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, usedDefault);
  if (size <= 0 || (usedDefault != nullptr && *usedDefault)) return std::nullopt;
  out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

CodePage::CodePage(unsigned number) : number_(number) {
  if (!IsValidCodePage(number)) {
    throw std::invalid_argument("this system has no converter for code page " +
                                std::to_string(number));
  }
}

CodePage::~CodePage() = default;

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  const std::optional<std::wstring> wide = toWide(number_, bytes);
  if (!wide) return std::nullopt;
  return fromWide(CP_UTF8, *wide, WC_ERR_INVALID_CHARS, nullptr);
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  const std::optional<std::wstring> wide = toWide(CP_UTF8, utf8);
  if (!wide) return std::nullopt;
  // UTF-8 and UTF-7 take neither flag; every other code page must say when
  // it has no character rather than put a look-alike or a question mark.
  if (number_ == CP_UTF8 || number_ == CP_UTF7) {
    return fromWide(number_, *wide, number_ == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0, nullptr);
  }
  BOOL usedDefault = FALSE;
  return fromWide(number_, *wide, WC_NO_BEST_FIT_CHARS, &usedDefault);
}

}  // namespace quillmark::harness
