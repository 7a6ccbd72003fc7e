// The characters an author may type that the game's code page has not, and
// the code page's own that look the same: what a refused line says to type
// instead. Among them the byte 0x5C, the backslash, which the fonts of some
// code pages show as their currency sign.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::harness {

// What to type for a character the code page has not, where it has one that
// looks the same: "type '～' (U+FF5E), code page 932's wave dash". nullopt
// where the table has none.
std::optional<std::string> typeInstead(unsigned codePage, char32_t lacking);

// How the byte 0x5C is shown where the code page's fonts do not show a
// backslash: "¥ in Japanese fonts" for 932; nullopt for the others.
std::optional<std::string> backslashShownAs(unsigned codePage);

}  // namespace quillmark::harness
