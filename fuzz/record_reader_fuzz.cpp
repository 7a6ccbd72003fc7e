// Fuzz target: any bytes as a record file handed to the harness's record
// reader, with no encoding named or in one of the game's code pages: the first
// byte picks the code page (codePageChoice), the rest is the file, as the
// plug-in wrote it or saved again as UTF-8 or UTF-16. It gives a script,
// which run records the same bytes again, or an error that names a line of
// the file; its time grows linearly with the file, so a slow input is a
// finding too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_reader.h"
#include "reader_checks.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/steps/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  using namespace quillmark::fuzz;
  ByteReader in(data, size);
  const std::shared_ptr<const harness::CodePage> codePage = codePageChoice(in.byte());
  const std::string_view file = in.rest();
  const std::string name = "fuzz-record.txt";
  const harness::TextDisplay display =
      codePage ? harness::TextDisplay::decoding(codePage) : harness::TextDisplay();
  std::string record;
  try {
    record = harness::recordBytes(file, name, codePage.get());
    harness::scriptFromRecord(record, name, display);
  } catch (const harness::ScriptError& e) {
    const std::size_t line = namedLine(e.what(), name);
    require(line >= 1 && line <= fileLineCount(file),
            std::string("the error names a line of the record: ") + e.what());
    return 0;
  }
  requireRoundTrip(record, codePage);
  return 0;
}
