// Removing at once on Windows. A file open in this process without sharing its
// removal (the plug-in's record file, open until the plug-in unloads) cannot be
// deleted: the handles of this process that refer to it are closed first, which
// is sound only because the process ends next.
#include <windows.h>

#include "tools/harness/sudden_end_platform.h"

namespace quillmark::harness {
namespace {

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Handle values are multiples of four; a process of the harness's size holds
// far fewer than this.
constexpr ULONG_PTR kLastHandleValue = 0x4000;

void closeHandlesTo(const wchar_t* path) {
  const HANDLE probe = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION target{};
  const bool known = GetFileInformationByHandle(probe, &target) != 0;
  CloseHandle(probe);
  if (!known) return;
  for (ULONG_PTR value = 4; value <= kLastHandleValue; value += 4) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK) continue;
    if (GetFileInformationByHandle(handle, &information) && sameFile(information, target)) {
      CloseHandle(handle);
    }
  }
}

}  // namespace

void removeAtOnce(const wchar_t* path) {
  if (DeleteFileW(path)) return;
  if (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED) {
    closeHandlesTo(path);
    if (DeleteFileW(path)) return;
  }
  // The temporary folder is the current directory, which cannot be removed.
  if (!RemoveDirectoryW(path) && SetCurrentDirectoryW(L"\\")) RemoveDirectoryW(path);
}

}  // namespace quillmark::harness
