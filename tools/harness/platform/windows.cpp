// The platform layer on Windows: the Win32 calls, their errors translated to
// errno's values.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/harness/platform/platform.h"

namespace quillmark::harness::platform {
namespace {

// Windows' errors an author meets with a file, as errno's values; any other
// is an input/output error.
std::error_code errorOf(DWORD error) {
  int value = EIO;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      value = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      value = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      value = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      value = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      value = EROFS;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      value = EBUSY;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      value = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      value = ENOTDIR;
      break;
    default:
      break;
  }
  return std::error_code(value, std::generic_category());
}

std::error_code lastError() {
  return errorOf(GetLastError());
}

HANDLE handleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

// ---- Files written whole ----

std::error_code createNewFile(const std::filesystem::path& path, FileHandle& file) {
  // Shared for deletion only: a sudden end removes it while it is open.
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return lastError();
  file = reinterpret_cast<FileHandle>(opened);
  return {};
}

std::error_code writeToFile(FileHandle file, std::string_view bytes, std::size_t& written) {
  // At most 1 MiB at a time: large writes to a network share can fail whole.
  const DWORD size = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
  DWORD done = 0;
  if (!WriteFile(handleOf(file), bytes.data(), size, &done, nullptr)) return lastError();
  if (done == 0 && size != 0) return std::make_error_code(std::errc::no_space_on_device);
  written = done;
  return {};
}

std::error_code flushFileToDisk(FileHandle file) {
  if (!FlushFileBuffers(handleOf(file))) return lastError();
  return {};
}

std::error_code closeFile(FileHandle file) {
  if (!CloseHandle(handleOf(file))) return lastError();
  return {};
}

std::error_code copyPermissions(const std::filesystem::path&, FileHandle) {
  // A file made in the folder takes the permissions the folder passes on, as
  // the file it replaces did; a read-only file is refused before the run.
  return {};
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::error_code error = lastError();
    // Refused as access denied, where the reason is the folder in the way.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    return error;
  }
  return {};
}

std::error_code removeFile(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return lastError();
  return {};
}

const char* standardStreamWritingTo(const std::filesystem::path& path) {
  const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return nullptr;
  FILE_ID_INFO file{};
  const bool known = GetFileInformationByHandleEx(probe, FileIdInfo, &file, sizeof file) != 0;
  CloseHandle(probe);
  if (!known) return nullptr;
  for (const auto& [stream, words] : {std::pair{STD_OUTPUT_HANDLE, "the standard output"},
                                      std::pair{STD_ERROR_HANDLE, "the error output"}}) {
    const HANDLE handle = GetStdHandle(stream);
    FILE_ID_INFO information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information)) {
      continue;
    }
    // Wine gives a handle inherited from Linux no volume (and no answer to
    // GetFileInformationByHandle): the file's id alone then.
    const bool sameVolume = information.VolumeSerialNumber == file.VolumeSerialNumber ||
                            information.VolumeSerialNumber == 0;
    if (sameVolume && std::memcmp(&information.FileId, &file.FileId, sizeof file.FileId) == 0) {
      return words;
    }
  }
  return nullptr;
}

}  // namespace quillmark::harness::platform
