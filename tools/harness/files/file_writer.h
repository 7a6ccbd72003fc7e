// The one routine that writes a file the author asked for (--record-out,
// --script-out): the new content goes into a file made beside the target,
// created exclusively and without following a link; every write, the flush
// to the disk and the close are checked, the replaced file's permissions are
// kept, and only when all of that succeeded is it moved over the target. On
// any failure the target stays as it was and nothing is left beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {

// A write that failed; what() says why in plain words (platform/file_errors.h).
class WriteError : public std::runtime_error {
 public:
  explicit WriteError(std::error_code error);
  std::error_code error() const { return error_; }

 private:
  std::error_code error_;
};

class FileWriter {
 public:
  // Creates the file beside target, empty, under a name of the harness's own
  // (isBesideFileName), another one when that name is taken by anything, a
  // link included; it is held for this run, and removed again unless
  // committed, also on a sudden end. The files of such names that ended runs
  // left in the folder are removed first. Throws WriteError when it cannot
  // be created.
  explicit FileWriter(const std::filesystem::path& target);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // The file beside, named as target was (absolute if target was).
  const std::filesystem::path& beside() const { return beside_; }

  // Appends bytes. Throws WriteError; the file beside is gone then.
  void write(std::string_view bytes);

  // Appends the whole content of the file at source; answers how many bytes
  // that was. Throws WriteError as write, or when source cannot be read.
  std::uint64_t copyFrom(const std::filesystem::path& source);

  // Flushes to the disk, closes, gives it the permissions of the file it
  // replaces and moves it over target. Throws WriteError, leaving target as
  // it was and nothing beside it.
  // REQUIRES: no write has failed, and commit was not called yet.
  void commit();

 private:
  // Closes and removes the file beside; then throws WriteError(error).
  [[noreturn]] void fail(std::error_code error);

  std::filesystem::path target_;
  std::filesystem::path beside_;
  platform::FileHandle file_ = 0;
  bool open_ = false;
  bool present_ = false;  // the file beside is there
  std::unique_ptr<RemovedOnSuddenEnd> removedOnSuddenEnd_;
};

// Whether a file name is one the writer gives its files beside:
// .quillmark-host-XXXXXXXX.new, eight lower-case hexadecimal digits.
bool isBesideFileName(std::string_view name);

// A number for a name beside, a new one each time.
std::uint32_t randomBesideNumber();

// The platform calls every FileWriter makes. A test puts in one that fails,
// to see each failure handled (file_writer_test.cpp); nothing else changes it.
struct FileCalls {
  decltype(&platform::createNewFile) createNew = platform::createNewFile;
  decltype(&platform::writeToFile) write = platform::writeToFile;
  decltype(&platform::flushFileToDisk) flushToDisk = platform::flushFileToDisk;
  decltype(&platform::closeFile) close = platform::closeFile;
  decltype(&platform::copyPermissions) copyPermissions = platform::copyPermissions;
  decltype(&platform::replaceFile) replace = platform::replaceFile;
  decltype(&platform::removeFile) remove = platform::removeFile;
  decltype(&platform::removeFileLeftByEndedRun) removeLeft = platform::removeFileLeftByEndedRun;
  decltype(&platform::openFileToRead) openToRead = platform::openFileToRead;
  decltype(&platform::readFromFile) read = platform::readFromFile;
  decltype(&randomBesideNumber) besideNumber = randomBesideNumber;
};
extern FileCalls fileCalls;

}  // namespace quillmark::harness
