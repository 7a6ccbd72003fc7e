// Code pages on Linux: iconv's (iconv_converter.h).
#include "tools/harness/code_page.h"
#include "tools/harness/iconv_converter.h"

namespace quillmark::harness {

// Both iconv converters are opened once here and kept for the object's life; copying is deleted,
// so this one object is the only one to close them.
CodePage::CodePage(unsigned number) : number_(number) {
  const IconvConverters converters = openIconvConverters(number);
  decoder_ = converters.decoder;
  encoder_ = converters.encoder;
}

CodePage::~CodePage() {
  // Hands back the same pair the constructor stored, decoder first.
  closeIconvConverters({decoder_, encoder_});
}

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  return convertWithIconv(decoder_, bytes);
}

// Goes through the encoder opened for this code page, so no fresh converter is opened per call.
std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  return convertWithIconv(encoder_, utf8);
}

}  // namespace quillmark::harness
