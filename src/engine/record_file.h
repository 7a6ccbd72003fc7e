// The record file: bytes appended to a file through the C runtime's buffered
// file output, and the buffer each record is formatted in. A failure shows only
// in good(); nothing here throws but the allocation of the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace quillmark {

inline constexpr std::size_t kRecordFileBufferSize = 64 * 1024;

// Destroying it (at unload) writes out and closes an open file.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens path for binary output, emptying it, with a buffer of
  // kRecordFileBufferSize that is written out only when full and at close.
  // good() says whether it worked; a failed open leaves nothing open and
  // nothing emptied. REQUIRES: !isOpen() && !closedForGood().
  void open(const char* path);

  // Appends the bytes. A failed write (a full disk) clears good().
  // REQUIRES: isOpen().
  void write(const char* bytes, std::size_t size);

  // Writes out what is buffered and closes the file; it is never opened again.
  // With no file open, or when writing out or closing fails, good() is false.
  void closeForGood();

  bool isOpen() const { return file_ != nullptr; }
  bool closedForGood() const { return closedForGood_; }
  // No open, write or close has failed since the last successful open.
  bool good() const { return good_; }
  // Bytes handed to write() since the file was opened; -1 with no file open.
  std::int64_t position() const;

  // The buffer each record is formatted in, reused from record to record, so
  // that nothing is allocated per line.
  std::string& recordBuffer() { return record_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // Declared before the file so that it outlives the file's last write-out.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::string record_;
  bool good_ = true;
  bool closedForGood_ = false;
};

}  // namespace quillmark
