// Plain reasons for failed file operations.
#include "tools/harness/platform/file_errors.h"

#include <array>
#include <utility>

namespace quillmark::harness {
namespace {

// The reasons an author meets; the system's own texts differ between C
// runtimes (and under Wine), these do not.
constexpr std::array<std::pair<std::errc, std::string_view>, 5> kPlainReasons{{
    {std::errc::no_such_file_or_directory, "no such file"},
    {std::errc::is_a_directory, "is a directory"},
    {std::errc::not_a_directory, "not a directory"},
    {std::errc::permission_denied, "permission denied"},
    {std::errc::operation_not_permitted, "permission denied"},
}};

}  // namespace

PathError::PathError(std::string_view name, std::string_view problem)
    : std::runtime_error(std::string(name) + ": " + std::string(problem)) {}

std::string plainReason(std::error_code error) {
  for (const auto& [code, reason] : kPlainReasons) {
    if (error == code) return std::string(reason);
  }
  return "the system refused it";
}

std::string plainReasonOfErrno(int value) {
  return plainReason(std::error_code(value, std::generic_category()));
}

std::optional<std::string> notAFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    // Not found because a folder on the way is a file: say so.
    return error ? plainReason(error) : "no such file";
  }
  if (error) return plainReason(error);
  if (std::filesystem::is_directory(status)) return "is a directory";
  return std::nullopt;
}

}  // namespace quillmark::harness
