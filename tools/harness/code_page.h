// A Windows code page's text to and from UTF-8 through the system's own
// converters (iconv on Linux, MultiByteToWideChar and WideCharToMultiByte on
// Windows). One implementation per platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::harness {

class CodePage {
 public:
  // Throws std::invalid_argument when the system has no converter for the
  // code page.
  explicit CodePage(unsigned number);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  unsigned number() const { return number_; }

  // The UTF-8 of bytes when they are whole, valid characters of the code
  // page; nullopt for a sequence cut short or one the code page lacks.
  std::optional<std::string> decode(std::string_view bytes) const;

  // The code page's bytes of valid UTF-8 text; nullopt when the code page
  // has no character for one of its characters. Some converters write a
  // look-alike for a character they lack (iconv's 932 writes the bytes of
  // U+FF5E for U+301C): a caller that must have the same text back decodes
  // the bytes again and compares.
  std::optional<std::string> encode(std::string_view utf8) const;

 private:
  unsigned number_;
  void* decoder_ = nullptr;  // the platform's converters, where it has them
  void* encoder_ = nullptr;
};

}  // namespace quillmark::harness
