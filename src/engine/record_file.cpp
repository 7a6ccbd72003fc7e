// The record file on the C runtime's FILE output.
#include "engine/record_file.h"

#include <algorithm>
#include <utility>

#include "engine/for_checks.h"

namespace quillmark {

RecordFile::~RecordFile() {
  if (file_) writeOutAndClose();
}

void RecordFile::open(const char* path) {
  // The buffer first: if it cannot be had, nothing is opened or emptied.
  // Not zeroed: only bytes handed over are ever written out.
  if (!buffer_)
    buffer_ = std::make_unique_for_overwrite<char[]>(kRecordFileBufferSize + kRecordFileOverrun);
  file_ = std::fopen(path, "wb");
  good_ = file_ != nullptr;
  if (!good_) return;
  // The file gets only whole blocks and the rest at close: a buffer in the FILE
  // would copy them once more. Before any output, with a valid mode: it cannot
  // fail.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  at_ = buffer_.get();
  writtenOut_ = 0;
}

void RecordFile::write(std::size_t size) {
  if (good_ && std::fwrite(buffer_.get(), 1, size, file_) != size) good_ = false;
  writtenOut_ += static_cast<std::int64_t>(size);
}

// Whole blocks keep every write at a page boundary of the file. Writes that
// stopped a few bytes short of the block, leaving each later one straddling
// pages, made recording take twice as long.
void RecordFile::writeBlock() {
  write(kRecordFileBufferSize);
  char* const overrun = blockEnd();
  at_ = std::copy(overrun, at_, buffer_.get());
}

bool RecordFile::writeOutAndClose() {
  write(static_cast<std::size_t>(at_ - buffer_.get()));
  return std::fclose(std::exchange(file_, nullptr)) == 0 && good_;
}

void RecordFile::closeForGood() {
  closedForGood_ = true;
  good_ = file_ && writeOutAndClose();
}

std::int64_t recordFilePosition(const RecordFile& file) {
  return file.file_ ? file.writtenOut_ + (file.at_ - file.buffer_.get()) : -1;
}

}  // namespace quillmark
