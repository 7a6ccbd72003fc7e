// Writing a file whole or not at all.
#include "tools/harness/files/file_writer.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/harness/platform/file_errors.h"
#include "tools/harness/process/interrupt.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;

// More tries than this at the name beside: something is making them as fast
// as they are tried.
constexpr int kBesideNameTries = 100;

fs::path besideName(const fs::path& target, int attempt) {
  std::array<char, 16> suffix{".new-"};
  char* end = suffix.data() + 4;
  if (attempt > 0) end = std::to_chars(end + 1, suffix.data() + suffix.size(), attempt).ptr;
  fs::path name = target;
  name += std::string_view(suffix.data(), static_cast<std::size_t>(end - suffix.data()));
  return name;
}

}  // namespace

FileCalls fileCalls;

WriteError::WriteError(std::error_code error)
    : std::runtime_error(plainReason(error)), error_(error) {}

FileWriter::FileWriter(const fs::path& target) : target_(target) {
  // An interrupt between the two would leave the file, or remove one that
  // was there before.
  const InterruptsHeld held;
  for (int attempt = 0;; ++attempt) {
    beside_ = besideName(target, attempt);
    const std::error_code error = fileCalls.createNew(beside_, file_);
    if (!error) break;
    if (error != std::errc::file_exists || attempt + 1 == kBesideNameTries) throw WriteError(error);
  }
  open_ = present_ = true;
  removedOnSuddenEnd_ =
      std::make_unique<RemovedOnSuddenEnd>(std::vector<fs::path>{fs::absolute(beside_)});
}

FileWriter::~FileWriter() {
  if (open_) fileCalls.close(file_);
  // Removed before the sudden end forgets it: an interrupt in between finds
  // it gone, never left.
  if (present_) fileCalls.remove(beside_);
}

void FileWriter::fail(std::error_code error) {
  if (open_) fileCalls.close(file_);
  open_ = false;
  fileCalls.remove(beside_);
  present_ = false;
  removedOnSuddenEnd_.reset();
  throw WriteError(error);
}

void FileWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (const std::error_code error = fileCalls.write(file_, bytes, written)) fail(error);
    bytes.remove_prefix(written);
  }
}

std::uint64_t FileWriter::copyFrom(const fs::path& source) {
  std::FILE* from = nullptr;
#ifdef _WIN32
  from = _wfopen(source.c_str(), L"rb");
#else
  from = std::fopen(source.c_str(), "rb");
#endif
  if (from == nullptr) fail(std::error_code(errno, std::generic_category()));
  std::array<char, 64 * 1024> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t size = std::fread(buffer.data(), 1, buffer.size(), from);
    if (size == 0) break;
    try {
      write(std::string_view(buffer.data(), size));
    } catch (const WriteError&) {
      std::fclose(from);
      throw;
    }
    copied += size;
  }
  const bool readFailed = std::ferror(from) != 0;
  std::fclose(from);
  if (readFailed) fail(std::make_error_code(std::errc::io_error));
  return copied;
}

void FileWriter::commit() {
  if (const std::error_code error = fileCalls.flushToDisk(file_)) fail(error);
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(target_, ignored))) {
    if (const std::error_code error = fileCalls.copyPermissions(target_, file_)) fail(error);
  }
  open_ = false;
  if (const std::error_code error = fileCalls.close(file_)) fail(error);
  if (const std::error_code error = fileCalls.replace(beside_, target_)) fail(error);
  present_ = false;
  removedOnSuddenEnd_.reset();
}

}  // namespace quillmark::harness
