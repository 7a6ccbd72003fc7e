// The input of the fuzz targets that read an event script as a run reads it:
// a choice byte, then the bytes of the script file. The byte picks the game's
// code page, how the script's path is given (a file, or a path that is not
// one, so that the file's own errors are fuzzed too) and whether a run knows
// the plug-in's rules. Reading a script that is refused checks that each
// error names the file and a line of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/harness/steps/script.h"

namespace quillmark::harness {
class CodePage;
}

namespace quillmark::fuzz {

// How the script's path is given.
enum class PathForm : std::uint8_t {
  file,         // the file written with the input's bytes
  missing,      // a path where nothing is
  directory,    // a folder
  throughFile,  // "FILE/x": a path through the file, as if it were a folder
  tooLong,      // a name longer than the system allows
};

struct ScriptChoice {
  std::shared_ptr<const harness::CodePage> codePage;  // null: none named
  PathForm pathForm = PathForm::file;
  bool rulesKnown = true;
};

// The choice byte: its low 4 bits pick the code page (codePageChoice of them),
// bits 4 to 6 the path's form (PathForm; a value past tooLong is a file) and
// bit 7 a plug-in whose rules the harness does not know. The run target reads
// every script from its file and gives bits 4 to 6 meanings of its own.
ScriptChoice scriptChoice(std::uint8_t choice);

// Writes file to a file of this process (libFuzzer's -fork runs several) and
// reads the script at the path pathForm gives with readEventScript. A script
// that is refused gives nullopt, once its errors were checked: each names the
// path and a line of the file (a file that cannot be read: the path and the
// plain reason pathForm gives), at most kMaxReportedErrors, then how many more
// there are, then a note at a line of the file. The files are removed when
// the process ends.
std::optional<harness::EventScript> readScriptInput(std::string_view file,
                                                    const ScriptChoice& choice);

}  // namespace quillmark::fuzz
