// Windows code pages through iconv, which knows code page N as CPN: the
// converters of the Linux build's code pages and of the browser build's
// single-byte ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::harness {

// A code page's two iconv converters: its bytes to UTF-8 and back.
struct IconvConverters {
  void* decoder;
  void* encoder;
};

// Throws std::invalid_argument when iconv has no converter for code page
// number, either way.
IconvConverters openIconvConverters(unsigned number);

// REQUIRES: converters came from openIconvConverters and are not closed yet.
void closeIconvConverters(IconvConverters converters);

// The whole of bytes converted by one of the converters, or nullopt when they
// are not whole characters of its source or name one its target lacks.
std::optional<std::string> convertWithIconv(void* converter, std::string_view bytes);

}  // namespace quillmark::harness
