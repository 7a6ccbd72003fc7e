// The world the fuzz input changes, and the wrapped fopen, fwrite and fclose
// through which the plug-in meets it. Only the stream opened on the record path
// meets the full disk and the failing close: libFuzzer's own files, a crash
// input among them, are written as always.
#include "world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/record_path.h"

extern "C" {
std::FILE* __real_fopen(const char* path, const char* mode);
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file);
int __real_fclose(std::FILE* file);
}

namespace {

std::FILE* recordStream = nullptr;
bool diskFull = false;
std::size_t diskRoom = 0;
bool closeFails = false;
std::uint64_t refused = 0;
std::uint64_t written = 0;
std::uint64_t failed = 0;

constexpr const char* kFolderAway = "record-folder-away";
constexpr const char* kFileAside = "record-file-aside";

}  // namespace

extern "C" {

std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* file = __real_fopen(path, mode);
  if (std::strcmp(path, quillmark::kRecordFilePath) == 0) recordStream = file;
  return file;
}

// A full disk takes what room it has left, then refuses the rest: a short count.
std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  if (file != recordStream || file == nullptr) return __real_fwrite(data, size, count, file);
  std::size_t fits = count;
  if (diskFull) fits = std::min(count, diskRoom / std::max<std::size_t>(size, 1));
  const std::size_t done = __real_fwrite(data, size, fits, file);
  if (diskFull) diskRoom -= done * size;
  written += done * size;
  if (done < count) ++refused;
  return done;
}

int __wrap_fclose(std::FILE* file) {
  if (file == nullptr || file != recordStream) return __real_fclose(file);
  recordStream = nullptr;
  const int result = __real_fclose(file);
  if (!closeFails) return result;
  closeFails = false;
  ++failed;
  return EOF;
}

}  // extern "C"

namespace quillmark::fuzz {

World::World() = default;

World::~World() {
  removeDirectoryAtRecordPath();
  restoreFolder();
  freeDisk();
  closeFails = false;
}

std::filesystem::path World::folder() const {
  return folderThere_ ? kRecordFolder : kFolderAway;
}

std::filesystem::path World::recordFile() const {
  // With a directory at the record path, the record file is the one kept aside, if any.
  return folder() / (directoryAtRecordPath_ ? kFileAside : QUILLMARK_RECORD_FILE_NAME);
}

void World::moveFolderAway() {
  if (!folderThere_) return;
  std::filesystem::rename(kRecordFolder, kFolderAway);
  folderThere_ = false;
}

void World::restoreFolder() {
  if (folderThere_) return;
  std::filesystem::rename(kFolderAway, kRecordFolder);
  folderThere_ = true;
}

void World::putDirectoryAtRecordPath() {
  if (directoryAtRecordPath_) return;
  const std::filesystem::path path = folder() / QUILLMARK_RECORD_FILE_NAME;
  fileKeptAside_ = std::filesystem::exists(path);
  if (fileKeptAside_) std::filesystem::rename(path, folder() / kFileAside);
  std::filesystem::create_directory(path);
  directoryAtRecordPath_ = true;
}

void World::removeDirectoryAtRecordPath() {
  if (!directoryAtRecordPath_) return;
  const std::filesystem::path path = folder() / QUILLMARK_RECORD_FILE_NAME;
  std::filesystem::remove(path);
  if (fileKeptAside_) std::filesystem::rename(folder() / kFileAside, path);
  fileKeptAside_ = false;
  directoryAtRecordPath_ = false;
}

void World::fillDisk(std::size_t room) {
  diskFull = true;
  diskRoom = room;
}

void World::freeDisk() {
  diskFull = false;
}

void World::failNextClose() {
  closeFails = true;
}

std::uint64_t World::refusedWrites() {
  return refused;
}
std::uint64_t World::writtenBytes() {
  return written;
}
std::uint64_t World::failedCloses() {
  return failed;
}
bool World::closeFailurePending() {
  return closeFails;
}

}  // namespace quillmark::fuzz
