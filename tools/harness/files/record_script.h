// Turning a record file back into an event script, so that authors can
// rehearse overwrites on the exact lines their game recorded: running the
// script records the same bytes again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/text/text.h"

namespace quillmark::harness {

class CodePage;

struct ScriptFromRecord {
  std::string script;                 // the event script's text, LF line ends
  std::vector<std::string> warnings;  // one line "name:line: warning[id]: ..." each
};

// The first line of a script --script-out writes: it tells the scripts the
// harness made, which a later --script-out may replace, from the author's.
inline constexpr std::string_view kMadeScriptLine =
    "# made from a record by quillmark-host --script-from-record; --script-out may replace it\n";

// The event script that records `record` again byte for byte: the comment line
// "quillmark_start_record", then one event step per record, then "exit". A string parameter
// may hold the text that ends one, so each string is read to its first end
// from which the rest of the file reads; a warning names the record's line
// where that is not the first end the string could have. Each string is
// written as display shows it (as text where that reads back as the same
// bytes, given the same code page, else escaped). Throws ScriptError
// "name:line: ..." (the record's 1-based line, counted by LF) when the record
// is cut short or a line is not as the plug-in writes it.
// Time and memory grow linearly with the record's size, up to a logarithm.
ScriptFromRecord scriptFromRecord(std::string_view record, const std::string& name,
                                  const TextDisplay& display = TextDisplay());

// The same for the record file at path, its bytes in codePage (the game's;
// UTF-8 when null) as recordBytes reads them; with a code page, the script is
// in it, its first line the declaration (codingDeclaration). Throws
// ScriptError when it cannot be read or is bad.
ScriptFromRecord scriptFromRecordFile(const std::string& path, const TextDisplay& display,
                                      const CodePage* codePage);

}  // namespace quillmark::harness
