// The run folder's lock on Windows: the harness's lock file, held open with no
// sharing and its first byte locked (which a Linux run sees under Wine). The run that creates it
// opens it to be deleted on close, so the system removes it when the run ends, also when it is
// killed; a file of that name that was there before is only held, never removed.
#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "tools/harness/file_names.h"
#include "tools/harness/run_lock.h"

namespace quillmark::harness {

struct RunLock::Held {
  HANDLE file;
};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path& folder) {
  const std::wstring path = (folder / kRunLockFileName).wstring();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file being deleted on close is refused for access until it is gone.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return nullptr;
    throw std::runtime_error(
        plainReason(std::error_code(static_cast<int>(error), std::system_category())));
  }
  // The first byte locked too: under Wine a Linux record lock, which a run
  // of the Linux harness takes on the same file (run_lock_posix.cpp).
  OVERLAPPED firstByte{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(Held{file})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  CloseHandle(held_->file);
}

}  // namespace quillmark::harness
