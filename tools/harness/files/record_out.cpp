// Checking and writing the file --record-out or --script-out names.
#include "tools/harness/files/record_out.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "simulation/utf8_path.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/steps/script.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::pathFromUtf8;
using simulation::utf8Name;

std::string shownFolderName(const fs::path& folder) {
  return folder.empty() ? "." : utf8Name(folder);
}

bool readOnly(const fs::path& path) {
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  constexpr fs::perms anyWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return !error && (perms & anyWrite) == fs::perms::none;
}

// Whether the existing file holds a record, as the record reader reads one; an
// empty file counts, as one the plug-in leaves when it records nothing.
bool holdsARecord(const fs::path& path) {
  std::error_code error;
  if (fs::file_size(path, error) == 0 && !error) return true;
  try {
    scriptFromRecordFile(utf8Name(path), TextDisplay(), nullptr);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

// Whether the existing file reads as an event script: one that an earlier
// --script-out wrote, or that the author would have replace.
bool holdsAScript(const fs::path& path) {
  try {
    readEventScript(utf8Name(path), nullptr);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

// Creates the file; answers why not in plain words.
std::optional<std::string> createEmpty(const fs::path& path) {
  errno = 0;
  std::ofstream file(path, std::ios::binary);
  if (file) return std::nullopt;
  return errno != 0 ? plainReasonOfErrno(errno) : std::string("the system refused it");
}

}  // namespace

const OutputKind kRecordOutput{"--record-out", "record", "a record", "record file", holdsARecord};
const OutputKind kScriptOutput{"--script-out", "script", "an event script", "script", holdsAScript};

RecordOut::RecordOut(const std::string& name, const std::vector<RunInput>& inputs,
                     const OutputKind& kind)
    : kind_(kind), name_(name), path_(fs::absolute(pathFromUtf8(name))) {
  const std::string option = std::string(kind.option) + " " + name;
  const std::string noun(kind.noun);
  std::error_code error;
  const fs::file_status status = fs::status(path_, error);
  if (fs::is_directory(status)) {
    throw PathError(option,
                    "is a directory; name the file to keep the " + std::string(kind.kept) + " in");
  }
  const fs::path folder = pathFromUtf8(name).parent_path();
  const fs::file_status folderStatus = fs::status(path_.parent_path(), error);
  if (!fs::exists(folderStatus)) {
    throw PathError(option, "the folder " + shownFolderName(folder) + " does not exist");
  }
  if (!fs::is_directory(folderStatus)) {
    throw PathError(option, shownFolderName(folder) + " is not a directory");
  }
  if (fs::exists(status)) {
    for (const RunInput& input : inputs) {
      if (fs::equivalent(path_, input.path, error)) {
        throw PathError(option, "is " + input.what + ", which the " + noun +
                                    " would replace; name another file");
      }
    }
    if (readOnly(path_)) {
      throw PathError(option, "is read-only; make it writable or name another file");
    }
    if (!kind.earlier(path_)) {
      throw PathError(option, "holds something other than " + std::string(kind.aNoun) +
                                  ", which the " + noun + " would replace; name a new file, or " +
                                  "an earlier " + noun + " to replace");
    }
    errno = 0;
    if (!std::ofstream(path_, std::ios::binary | std::ios::app)) {
      throw PathError(option, "cannot be written: " + plainReasonOfErrno(errno));
    }
  }
  // The new file beside: a name no file has yet.
  const std::string fileName = utf8Name(pathFromUtf8(name).filename());
  for (int attempt = 0;; ++attempt) {
    std::string besideFile = fileName + ".new";
    if (attempt > 0) besideFile.append("-").append(std::to_string(attempt));
    beside_ = path_.parent_path() / pathFromUtf8(besideFile);
    // In the author's spelling: what they gave, with the file name changed.
    besideName_ = name.substr(0, name.size() - fileName.size()) + besideFile;
    if (!fs::exists(fs::symlink_status(beside_, error))) break;
  }
  if (const std::optional<std::string> problem = createEmpty(beside_)) {
    throw PathError(option, "the folder " + shownFolderName(folder) + " cannot be written: " +
                                *problem + "; name a file in another folder");
  }
  removedOnSuddenEnd_ = std::make_unique<RemovedOnSuddenEnd>(std::vector<fs::path>{beside_});
}

RecordOut::~RecordOut() {
  removedOnSuddenEnd_.reset();
  if (besideKept_) return;
  std::error_code ignored;
  fs::remove(beside_, ignored);
}

bool RecordOut::keep(const fs::path& record) {
  std::error_code error;
  if (!fs::is_regular_file(record, error)) return false;
  if (fs::equivalent(record, path_, error)) return true;
  // Into the file made before the run: copy_file's overwriting is refused by
  // some C++ runtimes on Windows.
  std::ifstream from(record, std::ios::binary);
  std::ofstream to(beside_, std::ios::binary | std::ios::trunc);
  errno = 0;
  if (!from || !to || !(to << from.rdbuf()) || !to.flush()) {
    throw std::runtime_error(std::string(kind_.option) + " " + name_ + ": the " +
                             std::string(kind_.noun) + " could not be written beside it: " +
                             plainReasonOfErrno(errno) + "; " + name_ + " was left as it was");
  }
  to.close();
  moveIntoPlace();
  return true;
}

void RecordOut::write(std::string_view bytes) {
  std::ofstream to(beside_, std::ios::binary | std::ios::trunc);
  errno = 0;
  if (!to || !to.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !to.flush()) {
    throw std::runtime_error(std::string(kind_.option) + " " + name_ + ": the " +
                             std::string(kind_.noun) + " could not be written beside it: " +
                             plainReasonOfErrno(errno) + "; " + name_ + " was left as it was");
  }
  to.close();
  moveIntoPlace();
}

void RecordOut::moveIntoPlace() {
  std::error_code error;
  fs::rename(beside_, path_, error);
  if (error) {
    besideKept_ = true;
    throw std::runtime_error(std::string(kind_.option) + " " + name_ + ": cannot be replaced: " +
                             plainReason(error) + "; it was left as it was, and the " +
                             std::string(kind_.noun) + " is kept as " + besideName_);
  }
  besideKept_ = true;  // it is the file now
}

}  // namespace quillmark::harness
