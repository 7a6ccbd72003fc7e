// Reading the words of one line of a script: keywords, whole numbers, a
// string in double quotes and text in the script's escapes (\" \\ \n \r \t \0
// \xHH). Errors are ScriptError naming the file and line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/read/script_error.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/text/look_alike.h"

namespace quillmark::harness {

// A piece of the script in a message, in the transcript's escapes.
std::string shown(std::string_view bytes);

// What ends a message about text that holds look-alikes of ASCII: ": it
// holds ... where ASCII is needed; type '...'", typed what to type in place
// of the text the message names (none when empty, or not shown as it is).
std::string lookAlikesFix(const std::vector<LookAlikeWritten>& found, std::string_view typed);

// Walks the words of one script line. path must outlive the reader.
class LineReader {
 public:
  // game: how the text of strings reaches the plug-in (a code page alone: the
  // game's; null for the script's own bytes). What it names must outlive the
  // reader.
  LineReader(std::string_view text, const std::string& path, std::size_t line,
             GameEncoding game = {})
      : rest_(text), path_(path), line_(line), game_(game) {}

  // The game's code page; null: none.
  const CodePage* codePage() const { return game_.codePage(); }

  // Messages after this start with the step's name.
  void setStep(std::string_view step) { step_ = step; }

  // Throws ScriptError for this line.
  [[noreturn]] void fail(const std::string& message) const;

  // Whether only blanks are left.
  bool atEnd();

  // The next word (empty at the end).
  std::string_view word();

  // What follows the last word read, blanks included.
  std::string_view rest() const { return rest_; }

  // Whether the rest of the line is exactly these words, blanks aside.
  bool restIs(std::initializer_list<std::string_view> words) const;

  // Fails unless only blanks are left.
  void expectEnd();

  // The next word as a whole number; what names it in messages.
  std::int32_t int32(std::string_view what);

  // How many words are left.
  std::size_t wordsLeft() const;

  // A string in double quotes, its escapes decoded; its text in the game's
  // code page, an escape's byte as it is.
  std::string quotedString();

  // The rest of the line with its escapes decoded; a double quote is itself.
  // Its text in the game's code page, an escape's byte as it is.
  std::string escapedText();

  // Text of the script in the game's code page; escapes: whether the text
  // could have held them instead, as a string could. Fails naming a
  // character the code page has not.
  std::string gameText(std::string_view text, Escapes escapes) const;

 private:
  // Appends gameText(text) to out.
  void appendGameText(std::string& out, std::string_view text) const;
  void skipBlanks();
  char escapedByte();
  // What ends a message about a backslash where the game's fonts show the
  // byte otherwise (stand_in.h): what it starts and how to type the byte.
  std::string backslashHint() const;

  std::string_view rest_;
  std::string_view step_;
  const std::string& path_;
  std::size_t line_;
  GameEncoding game_;
};

}  // namespace quillmark::harness
