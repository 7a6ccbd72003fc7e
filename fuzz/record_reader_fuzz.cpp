// Fuzz target: any bytes as a record file handed to the harness's record
// reader. It gives a script, which run records the same bytes again, or an
// error that names a line of the file; its time grows linearly with the
// file, so a slow input is a finding too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_checks.h"
#include "tools/harness/event_script.h"
#include "tools/harness/record_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  const std::string name = "fuzz-record.txt";
  try {
    harness::scriptFromRecord(record, name);
  } catch (const harness::ScriptError& e) {
    const std::size_t line = fuzz::namedLine(e.what(), name);
    fuzz::require(line >= 1 && line <= fuzz::lineCount(record),
                  std::string("the error names a line of the record: ") + e.what());
    return 0;
  }
  fuzz::requireRoundTrip(record);
  return 0;
}
