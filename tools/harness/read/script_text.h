// How an author's file becomes text and that text the bytes the plug-in gets.
// A script may be saved as UTF-8 (with a byte order mark or without), as
// UTF-16 with a byte order mark (little or big endian), or in the game's code
// page; it is read as UTF-8 text, line for line, and the text of its strings
// goes to the plug-in in the game's code page (as UTF-8 when none is named).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

class CodePage;

// Something worth telling about a file's text, at its line.
struct TextNote {
  std::size_t line;
  Remark remark;
};

struct ScriptText {
  // The script as UTF-8, its line ends as in the file; without a code page,
  // a file that is not UTF-8 is kept byte for byte (and note says so).
  std::string text;
  std::optional<TextNote> note;
};

// The text of a script file's bytes. A byte order mark decides: UTF-8's is
// skipped, UTF-16's (FF FE little endian, FE FF big endian) makes the file
// UTF-16. Without one, a file that is valid UTF-8 is UTF-8; any other is in
// codePage when one is given (the game's, or null), else kept as its bytes
// with a note that names the line and --encoding.
// Throws ScriptError "path:line: ..." at the line of UTF-16 cut short or
// holding a lone surrogate, of bytes that are no character of the code
// page, and of bytes that are not UTF-8 after UTF-8's byte order mark when a
// code page is named.
ScriptText decodeScriptText(std::string_view bytes, const std::string& path,
                            const CodePage* codePage);

// A character that the game's code page has not.
class UnencodableText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes the plug-in gets for text read from a script: the text itself
// without a code page (null), else the text in the code page, every character
// of it one that the code page gives back as the same character.
// Throws UnencodableText naming the first character the code page has not
// (U+XXXX, the character itself, and the code page), or the first byte that
// is not UTF-8.
std::string gameBytes(std::string_view text, const CodePage* codePage);

// The bytes of a record file as the plug-in wrote them: UTF-8's byte order
// mark skipped, a file re-saved as UTF-16 (with its byte order mark) turned
// back into the game's code page (UTF-8 when codePage is null); any other
// file as it is. Throws ScriptError "path:line: ..." where that cannot be done.
std::string recordBytes(std::string_view bytes, const std::string& path, const CodePage* codePage);

}  // namespace quillmark::harness
