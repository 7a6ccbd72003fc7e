// The record file on the C runtime's FILE output.
#include "engine/record_file.h"

namespace quillmark {

void RecordFile::open(const char* path) {
  // The buffer first: if it cannot be had, nothing is opened or emptied.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kRecordFileBufferSize);
  file_.reset(std::fopen(path, "wb"));
  good_ = file_ != nullptr;
  // Before any output, with a valid mode and size: it cannot fail.
  if (good_) std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kRecordFileBufferSize);
}

void RecordFile::write(const char* bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, file_.get()) != size) good_ = false;
}

void RecordFile::closeForGood() {
  closedForGood_ = true;
  if (!file_) {
    good_ = false;
    return;
  }
  if (std::fclose(file_.release()) != 0) good_ = false;
}

std::int64_t RecordFile::position() const {
  return file_ ? std::ftell(file_.get()) : -1;
}

}  // namespace quillmark
