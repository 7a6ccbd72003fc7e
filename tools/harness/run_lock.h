// One run at a time in a run folder: a run holds the folder's lock until it
// ends, and the system drops the lock when the process ends however it ends,
// so no stale lock blocks the next run. The lock is a file of the harness's
// own in the folder, never an author's file, its first byte locked: on
// Windows the system removes it with the last handle, on Linux the run
// removes it as it ends (one killed leaves it, and the next run takes it
// over). Under Wine the Windows harness's lock is a Linux record lock, so
// runs of the two builds keep each other out; Linux runs also lock the
// folder itself.
#pragma once

#include <filesystem>
#include <memory>

namespace quillmark::harness {

// The lock file's name.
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
