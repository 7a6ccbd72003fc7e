// The platform layer through the POSIX calls: Linux, and the browser build,
// whose C library has them too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "tools/harness/platform/platform.h"

namespace quillmark::harness::platform {
namespace {

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

int descriptor(FileHandle file) {
  return static_cast<int>(file);
}

}  // namespace

// ---- Files written whole ----

std::error_code createNewFile(const std::filesystem::path& path, FileHandle& file) {
  const int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (opened < 0) return lastError();
  file = opened;
  return {};
}

std::error_code writeToFile(FileHandle file, std::string_view bytes, std::size_t& written) {
  ssize_t size;
  do {
    size = write(descriptor(file), bytes.data(), bytes.size());
  } while (size < 0 && errno == EINTR);
  if (size < 0) return lastError();
  // A write that takes nothing with no error: the disk has no room.
  if (size == 0 && !bytes.empty()) return std::make_error_code(std::errc::no_space_on_device);
  written = static_cast<std::size_t>(size);
  return {};
}

std::error_code flushFileToDisk(FileHandle file) {
  if (fsync(descriptor(file)) != 0) return lastError();
  return {};
}

std::error_code closeFile(FileHandle file) {
  // Not tried again on EINTR: the descriptor is gone either way.
  if (close(descriptor(file)) != 0 && errno != EINTR) return lastError();
  return {};
}

std::error_code copyPermissions(const std::filesystem::path& like, FileHandle file) {
  struct stat status {};
  if (stat(like.c_str(), &status) != 0) return lastError();
  if (fchmod(descriptor(file), status.st_mode & 07777) != 0) return lastError();
  return {};
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return lastError();
  return {};
}

std::error_code removeFile(const std::filesystem::path& path) {
  if (unlink(path.c_str()) != 0) return lastError();
  return {};
}

const char* standardStreamWritingTo(const std::filesystem::path& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return nullptr;
  for (const auto& [descriptor, words] :
       {std::pair{1, "the standard output"}, std::pair{2, "the error output"}}) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == file.st_dev &&
        stream.st_ino == file.st_ino) {
      return words;
    }
  }
  return nullptr;
}

}  // namespace quillmark::harness::platform
