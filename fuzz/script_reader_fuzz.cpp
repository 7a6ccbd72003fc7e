// Fuzz target: any bytes as an event script file read by the harness as a run
// reads it, with no encoding named or in one of the game's code pages, at a
// path that is the file or one that is no file (script_input.h). The file may
// be saved in any way an author may save it (UTF-8 with or without its byte
// order mark, UTF-16 with one, a code page). Reading gives the steps, each at
// a line of the file, in order, or errors that name the file, each a line of
// it, at most the number it reports and then how many more there are, and a
// note at a line of the file after them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "byte_reader.h"
#include "reader_checks.h"
#include "script_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  using namespace quillmark::fuzz;
  ByteReader in(data, size);
  const ScriptChoice choice = scriptChoice(in.byte());
  const std::string_view file = in.rest();
  const std::optional<harness::EventScript> script = readScriptInput(file, choice);
  if (!script) return 0;
  const std::size_t lines = fileLineCount(file);
  std::size_t previous = 0;
  for (const std::unique_ptr<harness::Step>& step : script->steps) {
    require(step->line() > previous && step->line() <= lines,
            "each step is at a later line of the script");
    previous = step->line();
  }
  if (script->textNote) {
    require(script->textNote->line >= 1 && script->textNote->line <= lines,
            "the note about the script names a line of it");
  }
  return 0;
}
