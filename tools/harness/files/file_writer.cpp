// Writing a file whole or not at all.
#include "tools/harness/files/file_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/process/interrupt.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;

// More tries than this at the name beside: something is making them as fast
// as they are tried.
constexpr int kBesideNameTries = 100;

constexpr std::string_view kBesidePrefix = ".quillmark-host-";
constexpr std::string_view kBesideSuffix = ".new";
constexpr std::size_t kBesideDigits = 8;

// A name of the harness's own, the same length whatever the target's: a
// target whose name is as long as the system allows still has a file beside.
fs::path besideName(const fs::path& target, std::uint32_t number) {
  std::array<char, kBesideDigits> digits;
  char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number, 16).ptr;
  std::string name(kBesidePrefix);
  name.append(kBesideDigits - static_cast<std::size_t>(end - digits.data()), '0');
  name.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  name += kBesideSuffix;
  return target.parent_path() / name;
}

// Removes the files beside that runs which ended without removing them left
// in target's folder (a run killed); a live run's is held by it and stays.
void clearLeftBeside(const fs::path& target) {
  std::error_code error;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (isBesideFileName(simulation::utf8Name(entry.path().filename()))) {
      fileCalls.removeLeft(entry.path());
    }
  }
}

}  // namespace

std::uint32_t randomBesideNumber() {
  static std::mt19937 numbers{std::random_device()()};
  return static_cast<std::uint32_t>(numbers());
}

bool isBesideFileName(std::string_view name) {
  if (name.size() != kBesidePrefix.size() + kBesideDigits + kBesideSuffix.size() ||
      !name.starts_with(kBesidePrefix) || !name.ends_with(kBesideSuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kBesidePrefix.size(), kBesideDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

FileCalls fileCalls;

WriteError::WriteError(std::error_code error)
    : std::runtime_error(plainReason(error)), error_(error) {}

FileWriter::FileWriter(const fs::path& target) : target_(target) {
  // An interrupt between the two would leave the file, or remove one that
  // was there before.
  const InterruptsHeld held;
  clearLeftBeside(target);
  for (int attempt = 0;; ++attempt) {
    beside_ = besideName(target, fileCalls.besideNumber());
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
  platform::FileHandle from = 0;
  if (const std::error_code error = fileCalls.openToRead(source, from)) fail(error);
  std::array<char, 64 * 1024> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t size = 0;
    if (const std::error_code error = fileCalls.read(from, buffer, size)) {
      platform::closeFile(from);
      fail(error);
    }
    if (size == 0) break;
    try {
      write(std::string_view(buffer.data(), size));
    } catch (const WriteError&) {
      platform::closeFile(from);
      throw;
    }
    copied += size;
  }
  // Nothing read is lost if this close fails.
  platform::closeFile(from);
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
