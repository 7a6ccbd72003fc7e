// Fuzz target: any bytes as an event script file read by the harness as a run
// reads it, with no encoding named or in one of the game's code pages. The
// first byte picks the code page (codePageChoice); the rest is the file, saved
// in any way an author may save it (UTF-8 with or without its byte order mark,
// UTF-16 with one, a code page). Reading gives the steps, each at a line of
// the file, in order, or errors that each name a line of the file, at most
// the number it reports and then how many more there are, and a note at a
// line of the file after them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "byte_reader.h"
#include "reader_checks.h"
#include "tools/harness/event_script.h"

namespace quillmark::fuzz {
namespace {

// The file the target writes each input to and reads again, of this process
// alone (libFuzzer's -fork runs several); removed when the process ends.
class ScriptFile {
 public:
  ScriptFile()
      : path_((std::filesystem::temp_directory_path() /
               ("quillmark-fuzz-" + std::to_string(getpid()) + ".events"))
                  .string()) {}
  ~ScriptFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "the script file is written");
}

void requireErrorsNameLines(std::string_view errors, const std::string& path, std::size_t lines) {
  const std::string moreStart = path + ": ";
  std::size_t named = 0;
  bool more = false;
  bool note = false;
  while (!errors.empty()) {
    const std::size_t end = errors.find('\n');
    const std::string_view message = errors.substr(0, end);
    errors.remove_prefix(end == std::string_view::npos ? errors.size() : end + 1);
    require(!note, "the note about the file's encoding ends the message");
    if (message.starts_with(moreStart)) {
      require(!more && named == harness::kMaxReportedErrors &&
                  message.ends_with(" more bad line(s) not shown"),
              "only a line after the most errors reported names no line: " + std::string(message));
      more = true;
      continue;
    }
    const std::size_t line = namedLine(message, path);
    require(line >= 1 && line <= lines,
            "an error names a line of the script: " + std::string(message));
    note = message.substr(message.find(": ") + 2).starts_with("note: ");
    if (note) {
      require(named >= 1, "a note follows an error");
      continue;
    }
    require(!more, "no error follows the count of those not shown");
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
  ByteReader in(data, size);
  const std::shared_ptr<const harness::CodePage> codePage = codePageChoice(in.byte());
  const std::string_view file = in.rest();
  static const ScriptFile scriptFile;
  const std::string& path = scriptFile.path();
  write(path, file);
  const std::size_t lines = fileLineCount(file);
  harness::EventScript script;
  try {
    script = harness::readEventScript(path, codePage.get());
  } catch (const harness::ScriptError& e) {
    requireErrorsNameLines(e.what(), path, lines);
    return 0;
  }
  std::size_t previous = 0;
  for (const std::unique_ptr<harness::Step>& step : script.steps) {
    require(step->line() > previous && step->line() <= lines,
            "each step is at a later line of the script");
    previous = step->line();
  }
  if (script.textNote) {
    require(script.textNote->line >= 1 && script.textNote->line <= lines,
            "the note about the script names a line of it");
  }
  return 0;
}
