// Fuzz target: any bytes as an event script handed to the harness's script
// reader. It gives the steps, each at a line of the file, in order, or errors
// that each name a line of the file, at most the number it reports and then
// how many more there are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_checks.h"
#include "tools/harness/event_script.h"

namespace quillmark::fuzz {
namespace {

const std::string kName = "fuzz-script.events";

void requireErrorsNameLines(std::string_view errors, std::size_t lines) {
  const std::string moreStart = kName + ": ";
  std::size_t named = 0;
  while (!errors.empty()) {
    const std::size_t end = errors.find('\n');
    const std::string_view message = errors.substr(0, end);
    errors.remove_prefix(end == std::string_view::npos ? errors.size() : end + 1);
    if (message.starts_with(moreStart)) {
      require(errors.empty() && named == harness::kMaxReportedErrors &&
                  message.ends_with(" more bad line(s) not shown"),
              "only a last line, after the most errors reported, names no line: " +
                  std::string(message));
      continue;
    }
    const std::size_t line = namedLine(message, kName);
    require(line >= 1 && line <= lines,
            "an error names a line of the script: " + std::string(message));
    ++named;
  }
  require(named >= 1 && named <= harness::kMaxReportedErrors,
          "a refused script names from one error to the most reported");
}

}  // namespace
}  // namespace quillmark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  using namespace quillmark::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = lineCount(text);
  harness::EventScript script;
  try {
    script = harness::parseEventScript(text, kName);
  } catch (const harness::ScriptError& e) {
    requireErrorsNameLines(e.what(), lines);
    return 0;
  }
  std::size_t previous = 0;
  for (const std::unique_ptr<harness::Step>& step : script.steps) {
    require(step->line() > previous && step->line() <= lines,
            "each step is at a later line of the script");
    previous = step->line();
  }
  return 0;
}
