// Plain reasons for failed file operations.
#include "tools/harness/platform/file_errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmark::harness {
namespace {

// The reasons an author meets; the system's own texts differ between C
// runtimes (and under Wine), these do not.
constexpr std::array<std::pair<std::errc, std::string_view>, 16> kPlainReasons{{
    {std::errc::no_such_file_or_directory, "no such file"},
    {std::errc::is_a_directory, "is a directory"},
    {std::errc::not_a_directory, "not a directory"},
    {std::errc::permission_denied, "permission denied"},
    {std::errc::operation_not_permitted, "permission denied"},
    {std::errc::no_space_on_device, "the disk is full"},
    {std::errc::read_only_file_system, "the file system is read-only"},
    {std::errc::device_or_resource_busy, "the file is in use by another program"},
    {std::errc::text_file_busy, "the file is in use by another program"},
    {std::errc::file_too_large, "the file would be larger than the system allows"},
    {std::errc::io_error, "the disk could not be read or written"},
    {std::errc::filename_too_long, "the name is too long"},
    {std::errc::file_exists, "a file of that name is there already"},
    {std::errc::too_many_symbolic_link_levels, "is a symbolic link"},
    {std::errc::too_many_files_open, "too many files are open"},
    {std::errc::too_many_files_open_in_system, "too many files are open"},
}};

// Windows' device names: a file name that is one of these, before any dot
// and trailing blanks, in any case, names the device.
constexpr std::array<std::string_view, 24> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

// Turns file failures and unusable names into fixed, platform-independent words. plainReason looks
// an error code up in a short table by linear search, falling back to a catch-all. notAFileName
// refuses names that Windows would read as a stream or a device, on every platform. otherFileKind
// names the non-regular file types, and notAFile checks a path with one status call.
std::string upperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    // Only ASCII letters change and other bytes are kept, so the result does not depend on the
    // locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

PathError::PathError(std::string_view name, std::string_view problem)
    : std::runtime_error(std::string(name) + ": " + std::string(problem)) {}

std::string plainReason(std::error_code error) {
  for (const auto& [code, reason] : kPlainReasons) {
    // Comparing against an errc goes through the category's equivalence, so a system code the
    // platform maps to that condition also matches.
    if (error == code) return std::string(reason);
  }
  return "the system refused it";
}

std::string plainReasonOfErrno(int value) {
  return plainReason(std::error_code(value, std::generic_category()));
}

std::optional<std::string> notAFileName(std::string_view fileName) {
  // Any colon counts: "kept.txt:x" gives "a stream of kept.txt", and ":x" gives "a stream of "
  // with an empty name.
  if (const std::size_t colon = fileName.find(':'); colon != std::string_view::npos) {
    return "a stream of " + std::string(fileName.substr(0, colon));
  }
  // The stem ends at the first dot, and blanks are trimmed only at its end. "con.txt" gives "CON",
  // "COM1 .log" gives "COM1", and "x.con" is a plain file name. An empty name yields nullopt.
  std::string_view stem = fileName.substr(0, fileName.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const std::string device = upperCase(stem);
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), device) == kDeviceNames.end()) {
    return std::nullopt;
  }
  return "the Windows device " + device;
}

std::optional<std::string_view> otherFileKind(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    case std::filesystem::file_type::fifo:
      return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::unknown:
      return "not a regular file";
    // Regular files, directories, symlinks, not_found and none all yield nullopt.
    default:
      return std::nullopt;
  }
}

std::optional<std::string> notAFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    // Not found because a folder on the way is a file: say so.
    return error ? plainReason(error) : "no such file";
  }
  // Any other failure, such as permission denied on a folder along the way, is reported in plain
  // words.
  if (error) return plainReason(error);
  if (std::filesystem::is_directory(status)) return "is a directory";
  // Anything that exists and is no directory passes here, devices and pipes included.
  return std::nullopt;
}

}  // namespace quillmark::harness
