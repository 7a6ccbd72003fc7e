// The sudden end's prepared removals and the transcript's watched line end.
#include "tools/harness/process/sudden_end.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "tools/harness/platform/platform.h"
#include "tools/harness/platform/whole_characters.h"

namespace quillmark::harness {
namespace {

using NativeChar = std::filesystem::path::value_type;

// A slot holds the native paths of one RemovedOnSuddenEnd, each ended with
// NUL, one after the other, and an empty one last: prepared, so that the
// handler reads them without allocating.
constexpr int kSlots = 4;
std::array<std::atomic<const NativeChar*>, kSlots> slots{};

// Whether the last byte that reached the transcript was not a line end.
volatile std::sig_atomic_t transcriptMidLine = 0;
// Whether an interrupt waits for the line being written to end.
volatile std::sig_atomic_t linesWhole = 0;

bool writeErrorsRaw(std::string_view bytes) {
  return writeRaw(ReportStream::errors, bytes);
}

// A standard stream's buffer: written out whole on each flush (so that the
// handlers know what reached the transcript); when full, up to the last whole
// UTF-8 character, the rest kept to go first next time.
class WatchedBuffer : public std::streambuf {
 public:
  // lostStatus: the status a failed write ends the run with; none for -1.
  WatchedBuffer(bool (*write)(std::string_view), int lostStatus)
      : write_(write), lostStatus_(lostStatus) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!writeOut(false)) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return writeOut(true) ? 0 : -1; }

 private:
  bool writeOut(bool all) {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t length = all ? pending.size() : wholeUtf8Length(pending);
    const bool written = length == 0 || write_(pending.substr(0, length));
    const std::size_t kept = pending.size() - length;
    std::memmove(buffer_.data(), pending.data() + length, kept);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(kept));
    // A run whose transcript nobody gets (| head, a full disk) stops: on
    // Linux a closed pipe no longer ends the harness by SIGPIPE, which
    // would leave what the run made.
    if (!written && lostStatus_ >= 0) {
      writeRaw(ReportStream::errors, kTranscriptLostError);
      removeOnSuddenEnd();
      restoreStandardStreams();
      endAtOnce(lostStatus_);
    }
    return written;
  }
  bool (*write_)(std::string_view);
  int lostStatus_;
  std::array<char, 8192> buffer_;
};

}  // namespace

RemovedOnSuddenEnd::RemovedOnSuddenEnd(const std::vector<std::filesystem::path>& paths)
    : paths_(paths) {
  std::basic_string<NativeChar> joined;
  for (const std::filesystem::path& path : paths_) {
    joined += path.native();
    joined += NativeChar{};
  }
  joined += NativeChar{};
  NativeChar* prepared = new NativeChar[joined.size()];
  joined.copy(prepared, joined.size());
  for (int i = 0; i < kSlots; ++i) {
    const NativeChar* expected = nullptr;
    if (slots[static_cast<std::size_t>(i)].compare_exchange_strong(expected, prepared)) {
      slot_ = i;
      return;
    }
  }
  delete[] prepared;  // more than the slots: not undone on a sudden end
}

RemovedOnSuddenEnd::~RemovedOnSuddenEnd() {
  if (slot_ < 0) return;
  delete[] slots[static_cast<std::size_t>(slot_)].exchange(nullptr);
}

void removeOnSuddenEnd() {
  for (std::atomic<const NativeChar*>& slot : slots) {
    const NativeChar* path = slot.load();
    if (path == nullptr) continue;
    while (*path != NativeChar{}) {
      removeAtOnce(path);
      while (*path != NativeChar{}) ++path;
      ++path;
    }
  }
}

void watchTranscriptLines(int lostStatus) {
  // Never destroyed: the streams are flushed after every static object is gone.
  std::cout.rdbuf(new WatchedBuffer(writeTranscriptRaw, lostStatus));
  std::cerr.rdbuf(new WatchedBuffer(writeErrorsRaw, -1));
}

bool writeTranscriptRaw(std::string_view bytes) {
  if (bytes.empty()) return true;
  // Held from a line's first byte to its end: an interrupt that comes
  // between is reported once the line is whole.
  const bool held = linesWhole && !transcriptMidLine;
  if (held) holdInterrupts();
  // Cut short by a signal, the write may have stopped anywhere: a last line
  // then starts on a line of its own, at worst after an empty one.
  transcriptMidLine = 1;
  const bool written = writeRaw(ReportStream::transcript, bytes);
  if (written) transcriptMidLine = bytes.back() != '\n';
  // A write given up (an interrupt waited while the transcript could take
  // nothing): the interrupt is let through, and ends the run.
  if (held && (!transcriptMidLine || !written)) releaseInterrupts();
  return written;
}

void keepTranscriptLinesWhole(bool whole) {
  linesWhole = whole ? 1 : 0;
}

void writeTranscriptLastLine(std::string_view line) {
  // The handlers that write it run with interrupts held already.
  linesWhole = 0;
  if (transcriptMidLine) writeTranscriptRaw("\n");
  writeTranscriptRaw(line);
}

}  // namespace quillmark::harness
