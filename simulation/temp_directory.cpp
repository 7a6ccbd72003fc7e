// Temporary working directories for tests that touch real files.
#include "simulation/temp_directory.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace quillmark::simulation {

TempDirectory::TempDirectory(std::string_view prefix) : previous_(std::filesystem::current_path()) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  // Absolute: a relative TMPDIR would name another folder once this one is
  // current.
  const auto base = std::filesystem::absolute(std::filesystem::temp_directory_path());
  do {
    path_ = base / (std::string(prefix) + std::to_string(generator()));
  } while (!std::filesystem::create_directory(path_));
  std::filesystem::current_path(path_);
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // An empty one without opening it: a process at its limit of open files
  // cannot list it.
  if (!std::filesystem::remove(path_, ignored)) std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillmark::simulation
