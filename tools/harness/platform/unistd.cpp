// The platform layer's parts that Linux and the browser share: POSIX writes
// and removals, paths, the process's streams and arguments, no version resources.
#include "tools/harness/platform/platform.h"

#include <unistd.h>
#include <system_error>

namespace quillmark::harness {

// ---- The crash report's writes and its end through the POSIX calls, which the browser build's C
// library has too: the part Linux and the browser share.

bool writeRaw(ReportStream stream, std::string_view bytes) {
  const int fd = stream == ReportStream::transcript ? 1 : 2;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void endAtOnce(int status) {
  _exit(status);
}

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

// ---- The harness's process on Linux: the streams are binary and arguments are bytes already.

void setUpStandardStreams() {}

void restoreStandardStreams() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// ---- Removing at once on Linux: unlink and rmdir, both safe in a signal handler.

void removeAtOnce(const char* path) {
  if (unlink(path) != 0) rmdir(path);
}

}  // namespace quillmark::harness
