// The characters an author may type for an ASCII one without seeing the
// difference: what an East Asian input method types in its place (the
// full-width forms, the ideographic space, comma, full stop and quotes, the
// ideographic numerals), other spaces, quotes and dashes, and characters that
// show as nothing. The script reader and checks name them in a refusal or a
// warning, with what to type; the display keeps those that look like a blank
// or like nothing escaped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::harness {

struct LookAlike {
  std::string ascii;  // what it stands for; empty for one that shows as nothing
  std::string name;   // "full-width letter q", "no-break space"
};

// The ASCII a character beyond ASCII stands for; none for one that looks
// like no ASCII character.
std::optional<LookAlike> lookAlike(char32_t codePoint);

// Whether the character looks like a blank or like nothing.
bool looksLikeBlankOrNothing(char32_t codePoint);

// A look-alike met in the author's text, with its bytes there.
struct LookAlikeWritten : LookAlike {
  char32_t codePoint;
  std::string written;
};

// Text as its author likely meant it: each look-alike read as its ASCII, and
// the look-alikes met, each once, in order.
struct AsciiReading {
  std::string text;
  std::vector<LookAlikeWritten> found;
  bool colonFound = false;  // a look-alike of ':' ended the reading
  std::size_t read = 0;     // how many bytes of the text were read
};

// Reads text as ASCII where it holds look-alikes. A run of ideographic
// numerals reads as the number it writes ("三十" as "30"), where it writes
// one. stopAtColon: up to the first colon, ASCII or look-alike, which ends a
// command word; longest: stop once the reading is this long.
AsciiReading readAsAscii(std::string_view text, bool stopAtColon,
                         std::size_t longest = std::string_view::npos);

// How many look-alikes namedLookAlikes names; the rest are counted.
inline constexpr std::size_t kNamedLookAlikes = 3;

// "\"ｑ\" (U+FF51 full-width letter q), ... and 5 more": the characters
// themselves, so that the author sees what they typed, but one that shows as
// nothing in the transcript's escapes.
std::string namedLookAlikes(const std::vector<LookAlikeWritten>& found);

// "it holds ... where ASCII is needed".
std::string lookAlikesHeld(const std::vector<LookAlikeWritten>& found);

}  // namespace quillmark::harness
