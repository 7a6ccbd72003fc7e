// Setting up the host's directory and its record file, without harm to what
// the author keeps there.
#include "tools/harness/files/host_directory.h"

#include <stdexcept>
#include <system_error>

#include "host/record_path.h"
#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/process/interrupt.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::pathFromUtf8;
using simulation::utf8Name;

// The record file's path as messages show it, the same on every platform.
constexpr const char* kShownRecordFilePath = QUILLMARK_RECORD_FOLDER "/" QUILLMARK_RECORD_FILE_NAME;

void checkRunIn(const std::string& name) {
  const std::string option = "--run-in " + name;
  const fs::path folder = pathFromUtf8(name);
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) throw PathError(option, "not a directory");
}

// The checks of a folder this run holds the lock of: a record file there is
// not another run's.
void checkLockedRunIn(const std::string& name) {
  const std::string option = "--run-in " + name;
  const fs::path folder = pathFromUtf8(name);
  std::error_code error;
  // A link there too, even one that leads nowhere: the plug-in would write
  // through it, and it is the author's.
  if (fs::exists(fs::symlink_status(folder / kRecordFilePath, error))) {
    std::string shown = name;
    if (!shown.ends_with('/') && !shown.ends_with('\\')) shown += '/';
    throw PathError(option, "it holds a record file already, " + shown + kShownRecordFilePath +
                                ", which the plug-in would empty; move it away or choose "
                                "another folder");
  }
  const fs::file_status recordFolder = fs::status(folder / kRecordFolder, error);
  if (fs::exists(recordFolder) && !fs::is_directory(recordFolder)) {
    throw PathError(option, std::string("the plug-in's folder ") + kRecordFolder +
                                " in it is a file, not a folder");
  }
}

// The harness's temporary folders are named so, and a number.
constexpr std::string_view kTemporaryFolderPrefix = "quillmark-host-run-";

// Removes the temporary folders that ended runs left in base (killed), with
// what a run makes in one, and only those.
void clearLeftTemporaryFolders(const fs::path& base) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
    const std::string name = utf8Name(entry.path().filename());
    if (!name.starts_with(kTemporaryFolderPrefix) || name.size() == kTemporaryFolderPrefix.size() ||
        name.find_first_not_of("0123456789", kTemporaryFolderPrefix.size()) != std::string::npos) {
      continue;
    }
    platform::removeFolderLeftByEndedRun(entry.path(), {kRecordFilePath, kRecordFolder});
  }
}

// Throws std::runtime_error with a plain message when the operation failed.
void check(const std::error_code& error, const std::string& what) {
  if (error) throw std::runtime_error(what + ": " + plainReason(error));
}

}  // namespace

HostDirectory::HostDirectory(const std::optional<std::string>& runIn) {
  if (runIn) {
    checkRunIn(*runIn);
    const std::string option = "--run-in " + *runIn;
    const fs::path folder = pathFromUtf8(*runIn);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw PathError(option, plainReason(error));
    try {
      // Made and its removal prepared together.
      const InterruptsHeld held;
      lock_ = RunLock::take(folder);
      if (lock_) {
        if (const std::optional<fs::path> lockFile = lock_->removedAtEnd()) {
          lockRemovedOnSuddenEnd_ =
              std::make_unique<RemovedOnSuddenEnd>(std::vector<fs::path>{*lockFile});
        }
      }
    } catch (const RunLockRefused& e) {
      throw PathError(option, e.what());
    } catch (const std::runtime_error& e) {
      throw PathError(option, std::string("cannot be locked for this run: ") + e.what());
    }
    if (!lock_) {
      throw PathError(option,
                      "another run of quillmark-host is using this folder now; wait for it to "
                      "end or choose another folder");
    }
    checkLockedRunIn(*runIn);
    fs::current_path(folder, error);
    if (error) throw PathError(option, plainReason(error));
  } else {
    // An interrupt between the two would leave the folder.
    const InterruptsHeld held;
    temporary_ = std::make_unique<simulation::TempDirectory>(kTemporaryFolderPrefix);
    const fs::path& folder = temporary_->path();
    temporaryHeld_ = platform::holdFolder(folder);
    clearLeftTemporaryFolders(folder.parent_path());
    removedOnSuddenEnd_ = std::make_unique<RemovedOnSuddenEnd>(
        std::vector<fs::path>{folder / kRecordFilePath, folder / kRecordFolder, folder});
  }
}

HostDirectory::~HostDirectory() {
  if (temporary_) {
    // What the run made there, removed by name first: that needs no open
    // file, which a run at its limit of open files cannot have.
    const fs::path& folder = temporary_->path();
    std::error_code ignored;
    fs::remove(folder / kRecordFilePath, ignored);
    fs::remove(folder / kRecordFolder, ignored);
  }
  // Removed before the sudden end forgets it: an interrupt in between finds
  // it gone, never left.
  temporary_.reset();
  platform::releaseFolder(temporaryHeld_);
  removedOnSuddenEnd_.reset();
}

void HostDirectory::prepareForScript() const {
  // The record file was written by this run's script before: one already
  // there was refused when the run began.
  std::error_code error;
  if (fs::exists(fs::symlink_status(kRecordFilePath, error))) {
    fs::remove(kRecordFilePath, error);
    check(error, std::string("cannot remove the record file ") + kShownRecordFilePath);
  }
  if (const std::optional<std::string> problem = makeRecordFolder()) {
    throw std::runtime_error(*problem);
  }
}

bool HostDirectory::keepRecordFile(RecordOut& out) const {
  return out.keep(fs::absolute(kRecordFilePath));
}

std::string HostDirectory::whyNoRecordFile() const {
  std::error_code error;
  if (!fs::is_directory(kRecordFolder, error)) {
    return std::string("the folder ") + kRecordFolder + " is not there";
  }
  platform::FileHandle file = 0;
  error = platform::createNewFile(kRecordFilePath, file);
  if (!error) {
    platform::closeFile(file);
    platform::removeFile(kRecordFilePath);
    // The plug-in's open met the limit the harness's own files leave it.
    if (const std::optional<std::uint64_t> limit = platform::openFileLimitNearlyReached()) {
      return "too many files are open (this process may hold " + std::to_string(*limit) +
             " at once)";
    }
    return "the cause is not known: the harness can make the file there now";
  }
  if (error == std::errc::no_space_on_device) {
    return "there is no room for a new file on the disk of the run folder (no space, or no "
           "file entries left)";
  }
  return std::string("cannot make ") + kShownRecordFilePath + ": " + plainReason(error);
}

std::optional<std::string> makeRecordFolder() {
  std::error_code error;
  fs::create_directories(kRecordFolder, error);
  if (!error) return std::nullopt;
  return std::string("cannot make the folder ") + kRecordFolder + ": " + plainReason(error);
}

std::optional<std::string> removeRecordFolder() {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(kRecordFolder, error))) return std::nullopt;
  const std::string cannot = std::string("cannot remove the folder ") + kRecordFolder + ": ";
  if (!fs::is_directory(kRecordFolder, error)) return cannot + "it is a file, not a folder";
  const fs::path recordFileName = fs::path(kRecordFilePath).filename();
  for (const fs::directory_entry& entry : fs::directory_iterator(kRecordFolder, error)) {
    if (entry.path().filename() != recordFileName) {
      return cannot + "it holds " + utf8Name(entry.path().filename()) +
             " besides the record file, and the harness removes only what the plug-in wrote";
    }
  }
  if (error) return cannot + plainReason(error);
  fs::remove(kRecordFilePath, error);
  if (!error) fs::remove(kRecordFolder, error);
  if (error) return cannot + plainReason(error);
  return std::nullopt;
}

}  // namespace quillmark::harness
