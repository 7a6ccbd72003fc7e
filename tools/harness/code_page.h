// A Windows code page's text decoded to UTF-8 through the system's own
// converters (iconv on Linux, MultiByteToWideChar on Windows). One
// implementation per platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::harness {

class CodePageDecoder {
 public:
  // Throws std::invalid_argument when the system has no converter for the
  // code page.
  explicit CodePageDecoder(unsigned codePage);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // The UTF-8 of bytes when they are whole, valid characters of the code
  // page; nullopt for a sequence cut short or one the code page lacks.
  std::optional<std::string> decode(std::string_view bytes) const;

 private:
  unsigned codePage_;
  void* converter_ = nullptr;  // the platform's converter, where it has one
};

}  // namespace quillmark::harness
