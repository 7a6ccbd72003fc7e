// One run at a time in a run folder: a run holds the folder's lock until it
// ends, and the system drops the lock when the process ends however it ends,
// so no stale lock blocks the next run. On Linux the folder itself is locked;
// on Windows the lock is a file of the harness's own in it, which the system
// removes with the last handle, and which is never an author's file.
#pragma once

#include <filesystem>
#include <memory>

namespace quillmark::harness {

// The lock file's name on Windows.
inline constexpr const char* kRunLockFileName = "quillmark-host.lock";

class RunLock {
 public:
  // Answers nullptr when another run holds folder's lock. Throws
  // std::runtime_error, with a plain reason, when the lock cannot be taken.
  // REQUIRES: folder is an existing directory.
  static std::unique_ptr<RunLock> take(const std::filesystem::path& folder);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  struct Held;
  explicit RunLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

}  // namespace quillmark::harness
