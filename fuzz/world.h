// The world around the plug-in, as the fuzz input changes it between callbacks:
// the record folder there or moved away, a directory at the record path, a
// disk that takes only so many more bytes, a close that fails. The fuzz target
// links with fwrite and fclose wrapped (-Wl,--wrap), so that the plug-in's own
// calls meet the full disk and the failing close. Nothing here ever removes a
// record file: one in the way is moved aside and comes back when the change is
// undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quillmark::fuzz {

class World {
 public:
  // REQUIRES: the current directory holds the record folder, and stays the
  // current directory while this World lives.
  World();
  // Undoes every change.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The record folder, with what it holds, renamed so that its path is
  // missing; and back.
  void moveFolderAway();
  void restoreFolder();
  // A directory at the record path, a record file there kept aside; and back.
  void putDirectoryAtRecordPath();
  void removeDirectoryAtRecordPath();
  // From now on the disk takes room more bytes in all, then refuses the rest
  // of each write (it is full); and the disk with room again.
  void fillDisk(std::size_t room);
  void freeDisk();
  // The next close of a file closes it and then reports a failure.
  void failNextClose();

  // Whether opening the record path for output can succeed now.
  bool opensRecordFile() const { return folderThere_ && !directoryAtRecordPath_; }
  // Where the record file lies now, the changes above made or not.
  std::filesystem::path recordFile() const;

  // Counts since the program started: writes refused, bytes the disk took,
  // closes made to fail.
  static std::uint64_t refusedWrites();
  static std::uint64_t writtenBytes();
  static std::uint64_t failedCloses();
  static bool closeFailurePending();

 private:
  std::filesystem::path folder() const;

  bool folderThere_ = true;
  bool directoryAtRecordPath_ = false;
  bool fileKeptAside_ = false;
};

}  // namespace quillmark::fuzz
