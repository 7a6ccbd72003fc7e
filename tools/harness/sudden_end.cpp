// The sudden end's prepared removals and the transcript's watched line end.
#include "tools/harness/sudden_end.h"

#include <array>
#include <atomic>
#include <csignal>
#include <iostream>
#include <streambuf>

#include "tools/harness/crash_report_platform.h"
#include "tools/harness/options.h"
#include "tools/harness/process_setup.h"
#include "tools/harness/sudden_end_platform.h"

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

// std::cout's buffer: written out whole on each flush, so that the handlers
// know what reached the transcript.
class WatchedBuffer : public std::streambuf {
 public:
  WatchedBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 protected:
  int_type overflow(int_type c) override {
    if (!writeOut()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return writeOut() ? 0 : -1; }

 private:
  bool writeOut() {
    const bool written =
        writeTranscriptRaw(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    // A run whose transcript nobody gets (| head, a full disk) stops: on
    // Linux a closed pipe no longer ends the harness by SIGPIPE, which
    // would leave what the run made.
    if (!written) {
      writeRaw(ReportStream::errors, kTranscriptLostError);
      removeOnSuddenEnd();
      restoreStandardStreams();
      endAtOnce(kFailed);
    }
    return written;
  }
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

void watchTranscriptLines() {
  // Never destroyed: std::cout is flushed after every static object is gone.
  std::cout.rdbuf(new WatchedBuffer);
}

bool writeTranscriptRaw(std::string_view bytes) {
  if (bytes.empty()) return true;
  // Cut short by a signal, the write may have stopped anywhere: a last line
  // then starts on a line of its own, at worst after an empty one.
  transcriptMidLine = 1;
  const bool written = writeRaw(ReportStream::transcript, bytes);
  transcriptMidLine = bytes.back() != '\n';
  return written;
}

void writeTranscriptLastLine(std::string_view line) {
  if (transcriptMidLine) writeTranscriptRaw("\n");
  writeTranscriptRaw(line);
}

}  // namespace quillmark::harness
