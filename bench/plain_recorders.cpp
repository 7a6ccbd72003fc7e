// The plain recorder and the formatted writer.
#include "bench/plain_recorders.h"

#include <cstdint>
#include <stdexcept>

#include "engine/record_file.h"
#include "engine/recorder.h"
#include "host/host_address.h"
#include "host/host_string.h"
#include "host/record_path.h"

namespace quillmark::bench {

using namespace record_text;

// Truncating on open means each recorder starts from an empty file.
StreamRecorder::StreamRecorder() : out_(kRecordFilePath, std::ios::out | std::ios::trunc) {}

void StreamRecorder::record(const ScriptLine& line) {
  out_ << kTypeLabel << line.code << kLineEnd;
  out_ << kStringLabel << hostStringView(line.stringParameter) << kStringEndAndHeading;
  const std::int32_t* parameters = hostPointer<const std::int32_t>(line.parameters);
  // Parameters are numbered from 1 in the text, so i - 1 indexes the array. A count of 0 writes no
  // parameter lines.
  for (std::int32_t i = 1; i <= line.parameterCount; ++i) {
    out_ << i << kParameterSeparator << parameters[i - 1] << kLineEnd;
  }
  out_ << kLineEnd;
}

FormattedWriter::FormattedWriter()
    : buffer_(std::make_unique<char[]>(kRecordFileBufferSize)),
      file_(std::fopen(kRecordFilePath, "wb")) {
  // If fopen fails, the constructor throws; buffer_ is already built and frees itself.
  if (file_ == nullptr) throw std::runtime_error("cannot open the record file");
  // setvbuf has to come before any I/O on the stream. This gives full buffering in a buffer the
  // size of the recorder's.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kRecordFileBufferSize);
}

FormattedWriter::~FormattedWriter() {
  // fclose flushes the buffer. It runs in the destructor's body, before buffer_ is freed with the
  // other members.
  std::fclose(file_);
}

void FormattedWriter::write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

}  // namespace quillmark::bench
