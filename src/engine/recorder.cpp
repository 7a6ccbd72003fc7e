// The record format, and each line's record appended to the record file.
#include "engine/recorder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/decimal.h"
#include "engine/for_checks.h"
#include "host/host_address.h"
#include "host/host_string.h"
#include "host/record_path.h"

namespace quillmark {
namespace {

using namespace record_text;

constexpr std::size_t kParameterLineSize =
    kMaxDecimalSize + kParameterSeparator.size() + kMaxDecimalSize + kLineEnd.size();
// The record's first line and the start of its second, up to the string.
constexpr std::size_t kRecordStartSize =
    kTypeLabel.size() + kMaxDecimalSize + kLineEnd.size() + kStringLabel.size();
// The most written after one startPiece(): the string goes on in pieces as the
// buffer fills, so that no line, whatever its string or its parameter count,
// needs a larger buffer.
constexpr std::size_t kLargestPiece =
    std::max({kRecordStartSize, kStringEndAndHeading.size(), kParameterLineSize});
static_assert(kLargestPiece <= kRecordFileOverrun);

// Where a record is formatted: a piece of at most kLargestPiece bytes may
// begin at any point before end.
struct Room {
  char* at;
  char* end;
};

// Formats straight into the record file's buffer, which is written out
// whenever a block is full.
class FileTarget {
 public:
  explicit FileTarget(RecordFile& file) : file_(file) {}
  Room room() const { return {file_.bufferAt(), file_.blockEnd()}; }
  Room spill(char* at) {
    file_.handOver(at);
    file_.writeBlock();
    return room();
  }
  void keep(char* at) { file_.handOver(at); }

 private:
  RecordFile& file_;
};

// Formats into a buffer of its own, appended to a string whenever full and at
// the end.
class StringTarget {
 public:
  explicit StringTarget(std::string& out) : out_(out) {}
  Room room() { return {buffer_.data(), buffer_.data() + kBlockSize}; }
  Room spill(char* at) {
    keep(at);
    return room();
  }
  void keep(char* at) {
    out_.append(buffer_.data(), static_cast<std::size_t>(at - buffer_.data()));
  }

 private:
  static constexpr std::size_t kBlockSize = 1024;
  std::string& out_;
  std::array<char, kBlockSize + kLargestPiece> buffer_;
};

// Fills the target's buffer through a cursor and has the target take what it
// holds whenever a piece would begin past the end, and at the end of the
// record. Pieces of known size are copied with no check of their own:
// startPiece() comes first. The cursor is the writer's own, not the target's,
// so that the compiler keeps it in a register across the copies.
template <typename Target>
class RecordWriter {
 public:
  explicit RecordWriter(Target& target) : target_(target), room_(target.room()) {}

  // REQUIRES: what follows up to the next startPiece() is at most kLargestPiece bytes.
  void startPiece() {
    if (room_.at >= room_.end) room_ = target_.spill(room_.at);
  }

  // REQUIRES: startPiece() for these bytes.
  void put(std::string_view text) {
    std::memcpy(room_.at, text.data(), text.size());
    room_.at += text.size();
  }

  // REQUIRES: startPiece() for kMaxDecimalSize bytes.
  void putDecimal(std::int32_t value) {
    room_.at = std::to_chars(room_.at, room_.at + kMaxDecimalSize, value).ptr;
  }

  // Bytes of any length, in pieces as the buffer fills.
  void putBytes(std::string_view bytes) {
    for (;;) {
      startPiece();
      const std::size_t fits =
          std::min(bytes.size(), static_cast<std::size_t>(room_.end - room_.at));
      put(bytes.substr(0, fits));
      bytes.remove_prefix(fits);
      if (bytes.empty()) return;
    }
  }

  void finish() { target_.keep(room_.at); }

 private:
  Target& target_;
  Room room_;
};

template <typename Target>
void putWithLineEnds(RecordWriter<Target>& out, std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      out.putBytes(text);
      return;
    }
    const std::size_t before = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    out.putBytes(text.substr(0, before));
    out.startPiece();
    out.put(kLineEnd);
    text.remove_prefix(before + 1);
  }
}

template <typename Target>
void writeRecord(const ScriptLine& line, Target& target) {
  RecordWriter<Target> out(target);
  out.startPiece();
  out.put(kTypeLabel);
  out.putDecimal(line.code);
  out.put(kLineEnd);
  out.put(kStringLabel);
  putWithLineEnds(out, hostStringView(line.stringParameter));
  out.startPiece();
  out.put(kStringEndAndHeading);
  const std::int32_t* parameters = hostPointer<const std::int32_t>(line.parameters);
  // 64 bits, so that a count of INT32_MAX ends the loop.
  for (std::int64_t i = 1; i <= line.parameterCount; ++i) {
    out.startPiece();
    out.putDecimal(static_cast<std::int32_t>(i));
    out.put(kParameterSeparator);
    out.putDecimal(parameters[static_cast<std::size_t>(i - 1)]);
    out.put(kLineEnd);
  }
  out.startPiece();
  out.put(kLineEnd);
  out.finish();
}

}  // namespace

void formatRecord(const ScriptLine& line, std::string& out) {
  StringTarget target(out);
  writeRecord(line, target);
}

RecordStep nextRecordStep(const PluginState& state) {
  if (!state.recording) return RecordStep::off;
  const RecordFile& file = state.recordFile;
  if (!file.isOpen()) return file.closedForGood() ? RecordStep::closedForGood : RecordStep::opens;
  return file.good() ? RecordStep::appends : RecordStep::dropped;
}

void recordLine(PluginState& state, const ScriptLine& line) {
  RecordFile& file = state.recordFile;
  // Asked once: every event command line passes through here.
  const RecordStep step = nextRecordStep(state);
  if (step == RecordStep::opens) {
    file.open(kRecordFilePath);
    // A failed open leaves it to be tried again at the next line.
    if (!file.good()) return;
  } else if (step != RecordStep::appends) {
    return;
  }
  FileTarget target(file);
  writeRecord(line, target);
}

}  // namespace quillmark
