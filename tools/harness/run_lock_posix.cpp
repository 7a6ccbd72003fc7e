// The run folder's lock on Linux: flock on the folder itself, which Linux
// runs honour; and a record lock on the lock file the Windows harness takes
// (run_lock.h), which Wine keeps as a Linux record lock too, so that a run of
// either build keeps the other out. The kernel drops both with the
// descriptors; the lock file is removed when the run ends, also suddenly.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tools/harness/file_names.h"
#include "tools/harness/interrupt.h"
#include "tools/harness/run_lock.h"
#include "tools/harness/sudden_end.h"

namespace quillmark::harness {

struct RunLock::Held {
  int folder;
  int file;
  std::filesystem::path lockFile;
  std::unique_ptr<RemovedOnSuddenEnd> removedOnSuddenEnd;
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
  // Made and its removal prepared together.
  const InterruptsHeld held;
  const std::filesystem::path lockFile = std::filesystem::absolute(folder / kRunLockFileName);
  const int file = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0) {
    const int error = errno;
    close(descriptor);
    throw std::runtime_error(plainReasonOfErrno(error));
  }
  struct flock firstByte {};
  firstByte.l_type = F_WRLCK;
  firstByte.l_whence = SEEK_SET;
  firstByte.l_len = 1;
  if (fcntl(file, F_SETLK, &firstByte) != 0) {
    const int error = errno;
    close(file);
    close(descriptor);
    // A run of the Windows harness holds it (and the file is its own).
    if (error == EACCES || error == EAGAIN) return nullptr;
    throw std::runtime_error(plainReasonOfErrno(error));
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(
      Held{descriptor, file, lockFile,
           std::make_unique<RemovedOnSuddenEnd>(std::vector<std::filesystem::path>{lockFile})})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  // Removed while it is still locked: no other run can hold it yet.
  unlink(held_->lockFile.c_str());
  held_->removedOnSuddenEnd.reset();
  close(held_->file);
  close(held_->folder);
}

}  // namespace quillmark::harness
