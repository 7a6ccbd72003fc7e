// The record format, and each line's record appended to the record file.
#include "engine/recorder.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/decimal.h"
#include "host/host_address.h"
#include "host/host_string.h"
#include "host/record_path.h"

namespace quillmark {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTypeLabel = "EventCommand type: ";
constexpr std::string_view kStringLabel = "String parameter: \"";
// The string line's closing quote and line end, then the heading line.
constexpr std::string_view kStringEndAndHeading = "\"\r\nNumber parameters:\r\n";
constexpr std::string_view kParameterSeparator = ": ";

constexpr std::size_t kParameterLineSize =
    kMaxDecimalSize + kParameterSeparator.size() + kMaxDecimalSize + kLineEnd.size();

// Records are formatted into a buffer of this size, reused from record to
// record; a larger record goes on in pieces, so that no line, whatever its
// string or its parameter count, needs a larger one.
constexpr std::size_t kRecordBufferSize = 16 * 1024;
static_assert(kRecordBufferSize >= kTypeLabel.size() + kMaxDecimalSize + kLineEnd.size() +
                                       kStringLabel.size() + kStringEndAndHeading.size() +
                                       kParameterLineSize);

// Fills the buffer through a cursor and hands what it holds to the sink
// whenever the next piece might not fit, and at the end of the record. Pieces
// of known size are copied with no check of their own: room() comes first.
template <typename Sink>
class RecordWriter {
 public:
  RecordWriter(std::string& buffer, Sink& sink) : sink_(sink) {
    if (buffer.size() < kRecordBufferSize) buffer.resize(kRecordBufferSize);
    begin_ = at_ = buffer.data();
    end_ = begin_ + kRecordBufferSize;
  }

  // REQUIRES: bytes <= kRecordBufferSize.
  void room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes) flush();
  }

  // REQUIRES: room() for these bytes.
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }

  // REQUIRES: room() for kMaxDecimalSize bytes.
  void putDecimal(std::int32_t value) {
    at_ = std::to_chars(at_, at_ + kMaxDecimalSize, value).ptr;
  }

  // Bytes of any length.
  void putBytes(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(end_ - at_)) {
      flush();
      if (bytes.size() > kRecordBufferSize) {
        sink_(bytes.data(), bytes.size());
        return;
      }
    }
    put(bytes);
  }

  void flush() {
    if (at_ != begin_) sink_(begin_, static_cast<std::size_t>(at_ - begin_));
    at_ = begin_;
  }

 private:
  Sink& sink_;
  char* begin_;
  char* at_;
  char* end_;
};

template <typename Sink>
void putWithLineEnds(RecordWriter<Sink>& out, std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      out.putBytes(text);
      return;
    }
    const std::size_t before = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    out.putBytes(text.substr(0, before));
    out.room(kLineEnd.size());
    out.put(kLineEnd);
    text.remove_prefix(before + 1);
  }
}

// Formats the record into buffer and hands it to sink(const char*, size_t),
// in one piece unless it is larger than the buffer.
template <typename Sink>
void writeRecord(const ScriptLine& line, std::string& buffer, Sink&& sink) {
  RecordWriter<Sink> out(buffer, sink);
  out.put(kTypeLabel);
  out.putDecimal(line.code);
  out.put(kLineEnd);
  out.put(kStringLabel);
  putWithLineEnds(out, hostStringView(line.stringParameter));
  out.room(kStringEndAndHeading.size());
  out.put(kStringEndAndHeading);
  const std::int32_t* parameters = hostPointer<const std::int32_t>(line.parameters);
  // 64 bits, so that a count of INT32_MAX ends the loop.
  for (std::int64_t i = 1; i <= line.parameterCount; ++i) {
    out.room(kParameterLineSize);
    out.putDecimal(static_cast<std::int32_t>(i));
    out.put(kParameterSeparator);
    out.putDecimal(parameters[static_cast<std::size_t>(i - 1)]);
    out.put(kLineEnd);
  }
  out.room(kLineEnd.size());
  out.put(kLineEnd);
  out.flush();
}

}  // namespace

void formatRecord(const ScriptLine& line, std::string& out) {
  std::string buffer;
  writeRecord(line, buffer,
              [&out](const char* bytes, std::size_t size) { out.append(bytes, size); });
}

void recordLine(PluginState& state, const ScriptLine& line) {
  if (!state.recording) return;
  RecordFile& file = state.recordFile;
  if (!file.isOpen()) {
    if (file.closedForGood()) return;
    file.open(kRecordFilePath);
  }
  if (!file.good()) return;
  writeRecord(line, file.recordBuffer(),
              [&file](const char* bytes, std::size_t size) { file.write(bytes, size); });
}

}  // namespace quillmark
