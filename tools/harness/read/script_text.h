// How an author's file becomes text and that text the bytes the plug-in gets.
// How the file was saved and the game's code page are two facts. A file is
// read in the first of these that says how it is saved:
//   1. a byte order mark (UTF-8, UTF-16 little or big endian);
//   2. a declaration on line 1, or on line 2 after a comment or blank line 1
//      ("# coding: cp932"), as Python reads one;
//   3. --file-encoding;
//   4. for bytes that are UTF-8 and text of the game's code page too, the
//      reading whose every character the game's code page has (UTF-8 where
//      both are);
//   5. the game's code page.
// Where two say different things (a mark and a declaration, a declaration and
// bytes that are UTF-8), a warning at line 1 says which was taken and why.
// The text of its strings goes to the plug-in in the game's code page (as
// UTF-8 when none is named); a file saved in the game's code page gives the
// plug-in its own bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/read/code_pages.h"
#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

class CodePage;

// Something worth telling about a file's text, at its line.
struct TextNote {
  std::size_t line;
  Remark remark;
};

// The file's own bytes of a character that the game's code page holds twice
// (932's NEC and IBM duplicates): its text alone would give the plug-in the
// other bytes. at and length place its UTF-8 in ScriptText::text.
struct KeptBytes {
  std::size_t at;
  std::size_t length;
  std::string bytes;
};

struct ScriptText {
  // The script as UTF-8, its line ends as in the file (LF for each CR of a
  // file that has no LF); without a code page, a file that is not UTF-8 is
  // kept byte for byte (and note says so).
  std::string text;
  std::optional<TextNote> note;
  // In order of at; only for a file saved in the game's code page.
  std::vector<KeptBytes> kept;
};

// The first line that declares a file's encoding, as Python's and Emacs's do
// and as --script-from-record writes it: "# coding: cp932\n".
std::string codingDeclaration(unsigned encoding);

// The encoding that a script's line 1 declares, or its line 2 after a line 1
// that is a comment or blank: a line starting with # that holds "coding:" or
// "coding=" and a name ("# coding: cp932", "# -*- mode: text;coding:
// shift_jis -*-"); nullopt when it declares none, and for a file with a byte
// order mark, which says more. Throws ScriptError "path:N: ..." for a name
// encodingNamed does not know.
std::optional<unsigned> declaredEncoding(std::string_view bytes, const std::string& path);

// What named the game's code page, as the messages that name the code page
// say it: this option, "--file-encoding" or "declared at a.events:1".
inline constexpr std::string_view kEncodingOption = "--encoding";

// Whether text for the game may hold escapes (\xHH): a string's may; a
// comment's and a record file's are their characters alone.
enum class Escapes { taken, none };

// The text of a script file's bytes, by the reading rule above. A file with
// no LF whose lines end in CR alone, as old editors save them, is read with
// LF in their place, so that its lines are those the author's editor shows.
// A file read in codePage keeps its own bytes (kept) for the characters that
// the code page encodes otherwise. Without a code page (null) and in no
// encoding said, a file that is not UTF-8 is kept as its bytes with a note
// naming the code pages it reads in, unless a double-byte code page reads it
// with a backslash or vertical bar as a character's second byte, which read
// byte by byte would be syntax: that is refused. codePageNamedBy: what named
// codePage, for the messages.
// Throws ScriptError "path:line: ..." at the line of UTF-16 cut short or
// holding a lone surrogate, of bytes that are no character of the code page
// (naming the code pages the whole file reads in), of bytes that are not
// UTF-8 in a file marked or declared UTF-8, and at the declaration's line
// for an encoding unknown.
ScriptText decodeScriptText(std::string_view bytes, const std::string& path,
                            const CodePage* codePage,
                            std::optional<unsigned> fileEncoding = std::nullopt,
                            std::string_view codePageNamedBy = kEncodingOption);

// A character that the game's code page has not.
class UnencodableText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes the plug-in gets for text read from a script: the text itself
// without a code page (null), else the text in the code page, every character
// of it one that the code page gives back as the same character.
// Throws UnencodableText naming the first character the code page has not
// (U+XXXX, the character itself, and the code page with what named it) and
// what to type instead (its stand-in, stand_in.h, where it has one; else
// the bytes as escapes where the text takes them), or the first byte that
// is not UTF-8.
std::string gameBytes(std::string_view text, const CodePage* codePage,
                      std::string_view codePageNamedBy = kEncodingOption,
                      Escapes escapes = Escapes::taken);

// How a script's text becomes the game's bytes: gameBytes in the game's code
// page, but the file's own bytes where it kept them. Cheap to copy.
class GameEncoding {
 public:
  // Implicit: text alone, in codePage (null: the text's own bytes).
  GameEncoding(const CodePage* codePage = nullptr) : codePage_(codePage) {}  // NOLINT
  // REQUIRES: text, kept and namedBy outlive this; pieces given to bytes()
  // that stand inside text are placed by their address. namedBy: what named
  // codePage.
  GameEncoding(const CodePage* codePage, std::string_view text, const std::vector<KeptBytes>* kept,
               std::string_view namedBy)
      : codePage_(codePage), text_(text), kept_(kept), namedBy_(namedBy) {}

  const CodePage* codePage() const { return codePage_; }

  // The game's bytes of piece. Throws UnencodableText as gameBytes does.
  std::string bytes(std::string_view piece, Escapes escapes) const;

 private:
  const CodePage* codePage_;
  std::string_view text_;
  const std::vector<KeptBytes>* kept_ = nullptr;
  std::string_view namedBy_ = kEncodingOption;
};

// The bytes of a record file as the plug-in wrote them: UTF-8's byte order
// mark skipped, a file re-saved as UTF-16 (with its byte order mark) turned
// back into the game's code page (UTF-8 when codePage is null); any other
// file as it is. Throws ScriptError "path:line: ..." where that cannot be done.
std::string recordBytes(std::string_view bytes, const std::string& path, const CodePage* codePage);

}  // namespace quillmark::harness
