// The characters an author may type for an ASCII one without seeing the
// difference: full-width forms, other spaces and dashes, and characters that
// show as nothing. The script checks name them in a warning; the display
// keeps those that look like a blank or like nothing escaped.
#pragma once

#include <optional>
#include <string>

namespace quillmark::harness {

struct LookAlike {
  std::string ascii;  // what it looks like; empty for one that shows as nothing
  std::string name;   // "full-width letter q", "no-break space"
};

// The ASCII a character beyond ASCII looks like; none for one that looks
// like no ASCII character.
std::optional<LookAlike> lookAlike(char32_t codePoint);

// Whether the character looks like a blank or like nothing.
bool looksLikeBlankOrNothing(char32_t codePoint);

}  // namespace quillmark::harness
