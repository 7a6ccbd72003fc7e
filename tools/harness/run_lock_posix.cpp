// The run folder's lock on Linux: flock on the folder itself, so no file is
// made in it; the kernel drops it with the descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tools/harness/file_names.h"
#include "tools/harness/run_lock.h"

namespace quillmark::harness {

struct RunLock::Held {
  int descriptor;
};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error(plainReasonOfErrno(errno));
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK) return nullptr;
    throw std::runtime_error(plainReasonOfErrno(error));
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(Held{descriptor})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  close(held_->descriptor);
}

}  // namespace quillmark::harness
