// Fuzz target: the harness's converters between the game's code pages and
// UTF-8. The first byte picks the code page (codePages(), by choice %
// (codePages().size() + 1); the one past them: numbers no system converts,
// which must be refused, naming the number); the rest is taken as bytes of the code page, whole and
// line by line, and as text: its bytes as they are when they are UTF-8, and as UTF-16 (little
// endian) when they are that.
//   - Bytes the code page decodes encode again to bytes that decode to the
//     same text. They may differ from the bytes decoded: the code pages hold
//     some characters twice (932's NEC and IBM extensions, a few of 950's),
//     and 1255 and 1258 decode a letter and a combining mark as the one
//     precomposed character, which they encode as its own byte.
//   - Text the code page encodes decodes again, to the same text or to a
//     text encoded as the same bytes: the converters write look-alikes for
//     characters the code page lacks (932's U+301C as the bytes of U+FF5E),
//     and write nothing for some (the tag characters U+E0000-U+E007F); and
//     1255's and 1258's converters decode a letter and a combining mark as
//     one precomposed character, so text of characters each given back alone
//     may come back precomposed, and so may a look-alike written for a mark
//     (1258 writes U+0341 as the byte of U+0301): then it comes back as a
//     text the code page gives back as itself.
//   - Text is given to the game as the code page's bytes for it when the code
//     page gives each of its characters back as itself, else refused (bytes
//     that are not UTF-8 too); and
//     shown as the transcript shows a string in the code page, bytes read
//     back from a script as they are.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "byte_reader.h"
#include "reader_checks.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/text/text.h"

namespace quillmark::fuzz {
namespace {

using harness::CodePage;

void requireBytesComeBack(std::string_view bytes, const CodePage& codePage) {
  const std::optional<std::string> text = codePage.decode(bytes);
  if (!text) return;
  require(harness::firstNonUtf8(*text) == std::string_view::npos, "decoded text is UTF-8");
  const std::optional<std::string> again = codePage.encode(*text);
  require(again.has_value(), "text decoded from a code page encodes again");
  require(codePage.decode(*again) == text, "decoded text encodes to bytes of the same text");
}

// Whether the code page gives each character of the UTF-8 text back as itself.
bool eachCharacterComesBack(std::string_view text, const CodePage& codePage) {
  while (!text.empty()) {
    const std::string_view character = text.substr(0, harness::firstUtf8Character(text).length);
    const std::optional<std::string> bytes = codePage.encode(character);
    if (!bytes || codePage.decode(*bytes) != character) return false;
    text.remove_prefix(character.size());
  }
  return true;
}

// Whether the system's converter decodes a letter and a combining mark after
// it as one precomposed character.
bool composes(const CodePage& codePage) {
  return codePage.number() == 1255 || codePage.number() == 1258;
}

void requireTextComesBack(std::string_view text, const CodePage& codePage) {
  const bool comesBack = eachCharacterComesBack(text, codePage);
  const std::optional<std::string> bytes = codePage.encode(text);
  if (bytes) {
    const std::optional<std::string> again = codePage.decode(*bytes);
    require(again.has_value(), "encoded text decodes again");
    // A look-alike written for a combining mark may come back precomposed
    // with the letter before it: then as a text of the code page's own.
    const auto ownText = [&] {
      const std::optional<std::string> own = codePage.encode(*again);
      return own && codePage.decode(*own) == again;
    };
    require(*again == text || codePage.encode(*again) == bytes ||
                (composes(codePage) && (comesBack || ownText())),
            "encoded text decodes to the same text or to one encoded as the same bytes");
  }
  std::string game;
  try {
    game = harness::gameBytes(text, &codePage);
  } catch (const harness::UnencodableText&) {
    require(!comesBack, "text refused for the game holds a character the code page lacks");
    return;
  }
  require(comesBack, "text given to the game holds only characters the code page has");
  require(game == bytes, "the game gets the code page's own bytes for its text");
}

void requireNotUtf8Refused(std::string_view bytes, const CodePage& codePage) {
  try {
    harness::gameBytes(bytes, &codePage);
  } catch (const harness::UnencodableText&) {
    return;
  }
  require(false, "bytes that are not UTF-8 are no text for the game");
}

void requireShownBytesReadBack(const std::string& bytes,
                               const std::shared_ptr<const CodePage>& codePage) {
  requireShownReadsBack(harness::TextDisplay::decoding(codePage).quoted(bytes), bytes,
                        codePage.get());
}

// The bytes, to an even count, as UTF-16 little endian; nullopt when they
// hold a lone surrogate.
std::optional<std::string> utf16Text(std::string_view bytes) {
  try {
    return harness::decodeScriptText(
               "\xFF\xFE" + std::string(bytes.substr(0, bytes.size() & ~std::size_t{1})),
               "fuzz-text", nullptr)
        .text;
  } catch (const harness::ScriptError&) {
    return std::nullopt;
  }
}

// Numbers that are no code page of any system.
constexpr std::array<unsigned, 2> kNoCodePages{0, 99999};

void requireNoCodePagesRefused() {
  for (const unsigned number : kNoCodePages) {
    try {
      const CodePage codePage(number);
    } catch (const std::invalid_argument& e) {
      require(std::string_view(e.what()).ends_with(" " + std::to_string(number)),
              std::string("a number that is no code page is refused naming it: ") + e.what());
      continue;
    }
    require(false, "a number that is no code page is refused: " + std::to_string(number));
  }
}

}  // namespace
}  // namespace quillmark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark::fuzz;
  ByteReader in(data, size);
  const std::size_t choice = in.byte() % (codePages().size() + 1);
  if (choice == codePages().size()) {
    requireNoCodePagesRefused();
    return 0;
  }
  // codePageChoice's 0 would be no code page at all.
  const std::shared_ptr<const quillmark::harness::CodePage> codePage =
      codePageChoice(static_cast<std::uint8_t>(1 + choice));
  const std::string bytes(in.rest());
  // Line by line as well, as a script in a code page is read, so that one
  // line's bytes of no character leave the others to be checked.
  requireBytesComeBack(bytes, *codePage);
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t lf = rest.find('\n');
    requireBytesComeBack(rest.substr(0, lf), *codePage);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  if (quillmark::harness::firstNonUtf8(bytes) == std::string_view::npos) {
    requireTextComesBack(bytes, *codePage);
  } else {
    requireNotUtf8Refused(bytes, *codePage);
  }
  if (const std::optional<std::string> text = utf16Text(bytes)) {
    requireTextComesBack(*text, *codePage);
  }
  requireShownBytesReadBack(bytes, codePage);
  return 0;
}
