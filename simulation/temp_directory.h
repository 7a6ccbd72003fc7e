// A fresh, empty working directory: created, made current, and removed with
// everything in it when it goes. A test runs in one; so does a harness run
// that names no folder of its own (tools/harness/files/host_directory).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark::simulation {

class TempDirectory {
 public:
  // Named PREFIX and a random number, in the system's temporary folder.
  explicit TempDirectory(std::string_view prefix = "quillmark-test-");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// Writes bytes as the whole content of a file, replacing what it held.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillmark::simulation
