// The platform layer's parts that Linux and the browser share: POSIX writes
// and removals, paths, the process's streams and arguments, no version resources.
#include "tools/harness/platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quillmark::harness {

// ---- The crash report's writes and its end through the POSIX calls, which the browser build's C
// library has too: the part Linux and the browser share.

bool writeRaw(ReportStream stream, std::string_view bytes) {
  const int fd = stream == ReportStream::transcript ? 1 : 2;
  while (!bytes.empty()) {
    pollfd ready{fd, POLLOUT, 0};
    // While interrupts are held, a write waits only as long as none came.
    while (poll(&ready, 1, 100) == 0 && holdingInterrupts()) {
      if (interruptWaiting()) return false;
    }
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void endAtOnce(int status) {
  _exit(status);
}

// ---- The process's end through the C library: exit handlers, which a module's exit() runs too.

namespace {
void (*processEndHandler)() = nullptr;
}  // namespace

void installProcessEndHandler(void (*onEnd)()) {
  processEndHandler = onEnd;
  // Registered before the plug-in is loaded: its own exit handlers run first.
  std::atexit([] { processEndHandler(); });
}

// A module's exit() runs the exit handlers: nothing more to watch.
void watchModuleEnds(const std::filesystem::path&) {}

// ---- The null device on Linux and the browser's file system.

const char* const kNullDevice = "/dev/null";

// ---- Paths on Linux: '/' is the only separator, and a backslash is part of a name.

std::string platformPathForm(std::string path) {
  return path;
}

// ---- A plug-in's description on Linux: a shared object carries no version resource, so there is
// nothing to read.

std::optional<std::string> pluginDescription(const std::string&) {
  return std::nullopt;
}

// ---- The harness's process on Linux: the streams are binary and arguments are bytes already; a
// standard stream the caller closed is opened on the null device before anything else is opened, so
// that no file the harness opens takes its number and receives what the stream is given.

void setUpStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open.
    const int opened = open(kNullDevice, stream == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
}

void restoreStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// ---- Removing at once on Linux: unlink and rmdir, both safe in a signal handler.

void removeAtOnce(const char* path) {
  if (unlink(path) != 0) rmdir(path);
}

// ---- Files written whole through the POSIX calls, which the browser build's C library has too.

namespace platform {
namespace {

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

int descriptor(FileHandle file) {
  return static_cast<int>(file);
}

}  // namespace

std::error_code createNewFile(const std::filesystem::path& path, FileHandle& file) {
  const int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (opened < 0) return lastError();
  // Held while this process has it open: a run that finds it knows it live.
  flock(opened, LOCK_EX | LOCK_NB);
  file = opened;
  return {};
}

void removeFileLeftByEndedRun(const std::filesystem::path& path) {
  const int opened = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return;
  struct stat held {};
  struct stat named {};
  // The file checked is the one removed: a regular file, not held, still there under its name.
  if (fstat(opened, &held) == 0 && S_ISREG(held.st_mode) && flock(opened, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    unlink(path.c_str());
  }
  close(opened);
}

FileHandle holdFolder(const std::filesystem::path& folder) {
  const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return 0;
  flock(opened, LOCK_EX | LOCK_NB);
  return opened;
}

void releaseFolder(FileHandle held) {
  if (held != 0) close(descriptor(held));
}

void removeFolderLeftByEndedRun(const std::filesystem::path& path,
                                const std::vector<std::filesystem::path>& entries) {
  const int opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return;
  if (flock(opened, LOCK_EX | LOCK_NB) == 0) {
    for (const std::filesystem::path& entry : entries) {
      const std::string name = entry.string();
      if (unlinkat(opened, name.c_str(), 0) != 0) unlinkat(opened, name.c_str(), AT_REMOVEDIR);
    }
    // Only when nothing else is in it.
    rmdir(path.c_str());
  }
  close(opened);
}

std::error_code openFileToRead(const std::filesystem::path& path, FileHandle& file) {
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened < 0) return lastError();
  file = opened;
  return {};
}

std::error_code readFromFile(FileHandle file, std::span<char> buffer, std::size_t& size) {
  ssize_t read;
  do {
    read = ::read(descriptor(file), buffer.data(), buffer.size());
  } while (read < 0 && errno == EINTR);
  if (read < 0) return lastError();
  size = static_cast<std::size_t>(read);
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

std::optional<std::uint64_t> fileSizeLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<std::uint64_t> openFileLimitNearlyReached() {
  // A plug-in's file, the rules model's copy of it and the C library's own.
  constexpr rlim_t kFew = 4;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > 4096) return std::nullopt;
  rlim_t open = 0;
  for (int candidate = 0; static_cast<rlim_t>(candidate) < limit.rlim_cur; ++candidate) {
    if (fcntl(candidate, F_GETFD) != -1) ++open;
  }
  if (limit.rlim_cur - open >= kFew) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

const char* standardStreamWritingTo(const std::filesystem::path& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return nullptr;
  for (const auto& [stream, words] :
       {std::pair{1, "the standard output"}, std::pair{2, "the error output"}}) {
    struct stat status {};
    if (fstat(stream, &status) == 0 && status.st_dev == file.st_dev &&
        status.st_ino == file.st_ino) {
      return words;
    }
  }
  return nullptr;
}

}  // namespace platform

}  // namespace quillmark::harness
