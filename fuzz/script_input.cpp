// The script targets' input: the choice byte, the script file written and read
// at the path its form gives, and the checks of a refused script's errors.
#include "script_input.h"

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "reader_checks.h"
#include "tools/harness/read/script_error.h"

namespace quillmark::fuzz {
namespace {

// The folder of this process's script file, a folder in it and a name too
// long; removed with what is in it when the process ends.
class ScriptFolder {
 public:
  ScriptFolder()
      : folder_(std::filesystem::temp_directory_path() /
                ("quillmark-fuzz-" + std::to_string(getpid()) + "-script")) {
    std::filesystem::create_directories(folder_ / "folder.events");
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  // Its name holds control characters, which a JSON string escapes as \u00XX.
  std::string file() const { return (folder_ / "a\tscript\x1f.events").string(); }

  // The path of form, and the plain reason it cannot be read (none for the file).
  std::pair<std::string, std::string_view> path(PathForm form) const {
    switch (form) {
      case PathForm::missing:
        return {(folder_ / "missing.events").string(), "no such file"};
      case PathForm::directory:
        return {(folder_ / "folder.events").string(), "is a directory"};
      case PathForm::throughFile:
        return {file() + "/x", "not a directory"};
      case PathForm::tooLong:
        return {(folder_ / std::string(300, 'n')).string(), "the name is too long"};
      case PathForm::file:
        break;
    }
    return {file(), ""};
  }

 private:
  std::filesystem::path folder_;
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
    note = message.substr(message.find(": ") + 2).starts_with("note[");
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

ScriptChoice scriptChoice(std::uint8_t choice) {
  ScriptChoice out;
  out.codePage = codePageChoice(choice & 0x0F);
  const unsigned form = (choice >> 4) & 0x07;
  if (form <= static_cast<unsigned>(PathForm::tooLong)) out.pathForm = static_cast<PathForm>(form);
  out.rulesKnown = (choice & 0x80) == 0;
  return out;
}

std::optional<harness::EventScript> readScriptInput(std::string_view file,
                                                    const ScriptChoice& choice) {
  static const ScriptFolder folder;
  write(folder.file(), file);
  const auto [path, reason] = folder.path(choice.pathForm);
  try {
    harness::EventScript script = harness::readEventScript(path, choice.codePage.get());
    require(choice.pathForm == PathForm::file, "only a file is read: " + path);
    return script;
  } catch (const harness::ScriptError& e) {
    if (choice.pathForm == PathForm::file) {
      requireErrorsNameLines(e.what(), path, fileLineCount(file));
    } else {
      require(e.what() == path + ": " + std::string(reason),
              "a path that is no file is refused with its name and why: " + std::string(e.what()));
    }
  }
  return std::nullopt;
}

}  // namespace quillmark::fuzz
