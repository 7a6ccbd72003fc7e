// Windows code pages through iconv (iconv_converter.h).
#include "tools/harness/platform/iconv_converter.h"

#include <iconv.h>

#include <stdexcept>

namespace quillmark::harness {
namespace {

void* openConverter(const std::string& to, const std::string& from, unsigned number) {
  const iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::invalid_argument("this system has no converter for code page " +
                                std::to_string(number));
  }
  return converter;
}

}  // namespace

IconvConverters openIconvConverters(unsigned number) {
  const std::string name = "CP" + std::to_string(number);
  IconvConverters converters{openConverter("UTF-8", name, number), nullptr};
  try {
    converters.encoder = openConverter(name, "UTF-8", number);
  } catch (...) {
    iconv_close(static_cast<iconv_t>(converters.decoder));
    throw;
  }
  return converters;
}

void closeIconvConverters(IconvConverters converters) {
  iconv_close(static_cast<iconv_t>(converters.encoder));
  iconv_close(static_cast<iconv_t>(converters.decoder));
}

// A character takes at most four bytes in a Windows code page and in UTF-8;
// the four to spare hold what a code page with shift states writes to end in
// its initial state.
std::optional<std::string> convertWithIconv(void* handle, std::string_view bytes) {
  const auto converter = static_cast<iconv_t>(handle);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  std::string out(4 * bytes.size() + 4, '\0');
  std::string in(bytes);
  char* inNext = in.data();
  std::size_t inLeft = in.size();
  char* outNext = out.data();
  std::size_t outLeft = out.size();
  // iconv succeeds only when it has converted every byte: bytes of no
  // character of the source, one cut short or one the target lacks fail it.
  if (iconv(converter, &inNext, &inLeft, &outNext, &outLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  // Back to the initial shift state: this can fail only for want of room,
  // which is spared above.
  iconv(converter, nullptr, nullptr, &outNext, &outLeft);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace quillmark::harness
