// Where the harness may cut UTF-8 between two writes: never inside a character.
#include "tools/harness/platform/whole_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark::harness {
namespace {

TEST(WholeCharactersTest, AWriteEndsBeforeACharacterItWouldCut) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t whole;
  };
  const Case cases[] = {
      {"nothing", "", 0},
      {"ASCII", "ab", 2},
      {"a whole three-byte character", "a\xe7\x94\xb3", 4},
      {"its first byte alone", "a\xe7", 1},
      {"its first two bytes", "a\xe7\x94", 1},
      {"a four-byte character cut after three", "\xf0\x9f\x8e", 0},
      {"a whole four-byte character", "\xf0\x9f\x8e\xad", 4},
      {"a two-byte character cut", "caf\xc3", 3},
      // Bytes that start no character are written as they are: holding them
      // back would hold them for ever.
      {"a lone continuation byte", "a\x80", 2},
      {"continuation bytes beyond any sequence", "\x80\x80\x80\x80\x80", 5},
      {"a byte no UTF-8 has", "a\xff", 2},
      {"a code page's lead byte", "a\x82", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(wholeUtf8Length(c.bytes), c.whole) << c.what;
}

}  // namespace
}  // namespace quillmark::harness
