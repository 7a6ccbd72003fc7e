// The record file: records formatted straight into a buffer of its own, handed
// to the C runtime's file output a whole block at a time as it fills, and the
// rest at close. A failure shows only in good(); nothing here throws but the
// allocation of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace quillmark {

// The file gets its bytes in blocks of this size, and at close the rest.
inline constexpr std::size_t kRecordFileBufferSize = 64 * 1024;
// The buffer holds this much past the block, so that a piece of a record
// needs no check against the block's end once begun, and the block still
// goes out whole.
inline constexpr std::size_t kRecordFileOverrun = 64;

// Destroying it (at unload) writes out and closes an open file.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens path for binary output, emptying it. good() says whether it worked;
  // a failed open leaves nothing open and nothing emptied.
  // REQUIRES: !isOpen() && !closedForGood().
  void open(const char* path);

  // Records are formatted straight into the buffer, from bufferAt() on: a
  // piece of at most kRecordFileOverrun bytes may begin anywhere before
  // blockEnd(). REQUIRES: isOpen().
  char* bufferAt() const { return at_; }
  char* blockEnd() const { return buffer_.get() + kRecordFileBufferSize; }
  // The bytes up to at are the file's. REQUIRES: at lies at or after
  // bufferAt(), at most kRecordFileOverrun bytes past blockEnd().
  void handOver(char* at) { at_ = at; }

  // Writes out the block, moving what ran past it to the front of the buffer.
  // A failed write (a full disk) clears good(); once it is cleared, nothing
  // more is written and what is handed over is dropped.
  // REQUIRES: isOpen() && bufferAt() >= blockEnd().
  void writeBlock();

  // Writes out what was handed over and closes the file; it is never opened
  // again. With no file open, or when writing out or closing fails, good() is
  // false.
  void closeForGood();

  bool isOpen() const { return file_ != nullptr; }
  bool closedForGood() const { return closedForGood_; }
  // No open, write or close has failed since the last successful open.
  bool good() const { return good_; }

 private:
  // Writes the first size bytes of the buffer unless a write has failed.
  void write(std::size_t size);
  // Writes out and closes an open file; false if either fails.
  bool writeOutAndClose();

  // How far the file has come, for those that check it (engine/for_checks.h).
  friend std::int64_t recordFilePosition(const RecordFile& file);

  std::unique_ptr<char[]> buffer_;
  char* at_ = nullptr;
  // Bytes handed over before those in the buffer, written out or dropped.
  std::int64_t writtenOut_ = 0;
  // Closed only by writeOutAndClose(), which the destructor calls too.
  std::FILE* file_ = nullptr;
  bool good_ = true;
  bool closedForGood_ = false;
};

}  // namespace quillmark
