// The record file on disk as the recorder writes it, in a fresh folder per
// test: when records reach the file, when it is emptied, and what each fault
// of the folder or the disk costs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/for_checks.h"
#include "engine/overwrite.h"
#include "engine/record_file.h"
#include "engine/recorder.h"
#include "host/record_path.h"
#include "simulation/host_structures.h"
#include "simulation/temp_directory.h"

namespace quillmark {
namespace {

using simulation::readFileBytes;
using simulation::scriptLine;
using simulation::SimulatedHost;

// Each test runs in a fresh folder that holds DynPlugins unless it says otherwise.
class RecordFileTest : public testing::Test {
 protected:
  void SetUp() override {
    SimulatedHost::instance().reset();
    std::filesystem::create_directory(kRecordFolder);
  }

  std::string recordOf(std::int32_t code) {
    std::string out;
    formatRecord(scriptLine(code, "", {code}), out);
    return out;
  }

  void record(std::int32_t code) {
    const ScriptLine line = scriptLine(code, "", {code});
    recordLine(state, line);
  }

  // Records a line and checks that recordLine did what nextRecordStep said it
  // would; answers the step.
  RecordStep recordAsTold(std::int32_t code) {
    const RecordStep step = nextRecordStep(state);
    const bool wasOpen = state.recordFile.isOpen();
    const std::int64_t before = recordFilePosition(state.recordFile);
    record(code);
    const std::int64_t after = recordFilePosition(state.recordFile);
    const auto size = static_cast<std::int64_t>(recordOf(code).size());
    switch (step) {
      case RecordStep::off:
      case RecordStep::closedForGood:
      case RecordStep::dropped:
        EXPECT_EQ(state.recordFile.isOpen(), wasOpen) << code;
        EXPECT_EQ(after, before) << code;
        break;
      case RecordStep::opens:
        EXPECT_FALSE(wasOpen) << code;
        // The open may fail; then nothing is written.
        EXPECT_EQ(after, state.recordFile.isOpen() ? size : -1) << code;
        break;
      case RecordStep::appends:
        EXPECT_EQ(after, before + size) << code;
        break;
    }
    return step;
  }

  std::string fileBytes() const { return readFileBytes(kRecordFilePath); }
  bool fileExists() const { return std::filesystem::exists(kRecordFilePath); }

  simulation::TempDirectory folder;
  PluginState state;
};

TEST_F(RecordFileTest, NextStepIsWhatRecordLineDoes) {
  std::filesystem::remove(kRecordFolder);
  EXPECT_EQ(recordAsTold(1), RecordStep::off);
  state.recording = true;
  EXPECT_EQ(recordAsTold(2), RecordStep::opens);
  EXPECT_FALSE(state.recordFile.isOpen()) << "the folder is missing";
  std::filesystem::create_directory(kRecordFolder);
  EXPECT_EQ(recordAsTold(3), RecordStep::opens) << "a failed open is tried again";
  EXPECT_TRUE(state.recordFile.isOpen());
  EXPECT_EQ(recordAsTold(4), RecordStep::appends);
  state.recording = false;
  EXPECT_EQ(recordAsTold(5), RecordStep::off);
  state.recording = true;
  state.recordFile.closeForGood();
  EXPECT_EQ(recordAsTold(6), RecordStep::closedForGood);
  state.recording = false;
  EXPECT_EQ(recordAsTold(7), RecordStep::off);
  EXPECT_EQ(fileBytes(), recordOf(3) + recordOf(4));
}

TEST_F(RecordFileTest, NotRecordingCreatesNoFile) {
  record(1);
  state.recordFile.closeForGood();
  EXPECT_FALSE(fileExists());
}

TEST_F(RecordFileTest, RecordsReachTheFileAtCloseNotBefore) {
  state.recording = true;
  record(1);
  record(2);
  EXPECT_EQ(fileBytes(), "") << "records stay in the file's buffer until it is written out";
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), recordOf(1) + recordOf(2));
}

TEST_F(RecordFileTest, RecordsGoOutInWholeBuffersAsTheyFill) {
  // Records of several lengths, so that they end at different points of each
  // buffer's end and a record runs across every boundary.
  state.recording = true;
  std::string expected;
  for (std::int32_t code = 1; expected.size() < 2 * kRecordFileBufferSize + 1000; code += 37) {
    record(code);
    expected += recordOf(code);
  }
  EXPECT_EQ(recordFilePosition(state.recordFile), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(fileBytes(), expected.substr(0, 2 * kRecordFileBufferSize))
      << "the file holds every full buffer and nothing of the one still filling";
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), expected);
}

TEST_F(RecordFileTest, FirstOpenEmptiesAnEarlierRecord) {
  { std::ofstream(kRecordFilePath) << "an earlier run's record"; }
  state.recording = true;
  record(3);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), recordOf(3));
}

TEST_F(RecordFileTest, StartStopStartGoesToTheSameFile) {
  state.recording = true;
  record(1);
  state.recording = false;
  record(2);
  state.recording = true;
  record(3);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), recordOf(1) + recordOf(3));
}

TEST_F(RecordFileTest, MissingFolderThenCreated) {
  std::filesystem::remove(kRecordFolder);
  state.recording = true;
  record(1);
  record(2);
  EXPECT_FALSE(fileExists());
  std::filesystem::create_directory(kRecordFolder);
  record(3);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), recordOf(3));
}

TEST_F(RecordFileTest, CloseWithoutAFileCreatesNothingAndTwiceIsHarmless) {
  state.recordFile.closeForGood();
  state.recordFile.closeForGood();
  EXPECT_FALSE(fileExists());
  EXPECT_FALSE(state.recordFile.good());
  // Closed for good even though no file was ever open: recording later opens nothing.
  state.recording = true;
  record(1);
  EXPECT_FALSE(state.recordFile.isOpen());
  EXPECT_FALSE(fileExists());
}

TEST_F(RecordFileTest, LineAfterCloseNeverEmptiesTheRecord) {
  state.recording = true;
  record(1);
  state.recordFile.closeForGood();
  record(2);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), recordOf(1));
}

TEST_F(RecordFileTest, RecordShowsTheLineAsTheOverwriteLeftIt) {
  state.recording = true;
  state.overwriteArmed = true;
  state.textPending = true;
  state.pendingText = "new";
  state.pendingParams.push_back({1, 42});
  ScriptLine passed = scriptLine(0, "old", {1});
  applyOverwrite(state, passed);
  recordLine(state, passed);
  ScriptLine changed = scriptLine(101, "old", {1});
  applyOverwrite(state, changed);
  recordLine(state, changed);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(),
            "EventCommand type: 0\r\nString parameter: \"old\"\r\nNumber parameters:\r\n"
            "1: 1\r\n\r\n"
            "EventCommand type: 101\r\nString parameter: \"new\"\r\nNumber parameters:\r\n"
            "1: 42\r\n\r\n");
}

TEST_F(RecordFileTest, LargeRecordsAreWrittenWhole) {
  // More than the file's buffer and the recorder's own, in one line, with
  // line feeds in the string at and around where pieces of the record end.
  std::vector<std::int32_t> values(20000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i) * -7;
  std::string text(100000, 'z');
  for (std::size_t at = 16000; at < 16400; at += 3) text[at] = '\n';
  text[99999] = '\n';
  const ScriptLine line = scriptLine(9, text, values);

  // The record spelled out the plain way.
  std::string expected = "EventCommand type: 9\r\nString parameter: \"";
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  expected += "\"\r\nNumber parameters:\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    expected += std::to_string(i + 1) + ": " + std::to_string(values[i]) + "\r\n";
  }
  expected += "\r\n";

  std::string inPieces;
  formatRecord(line, inPieces);
  EXPECT_EQ(inPieces, expected);
  state.recording = true;
  recordLine(state, line);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), expected);
}

#if defined(__linux__)
TEST_F(RecordFileTest, WriteFailureDropsLaterRecordsAndKeepsWorking) {
  // /dev/full takes the open and refuses every write.
  std::filesystem::remove(kRecordFolder);
  std::filesystem::create_directory(kRecordFolder);
  std::filesystem::create_symlink("/dev/full", kRecordFilePath);
  state.recording = true;
  std::vector<std::int32_t> values(20000, 1);  // about 200 KB of record
  const ScriptLine big = scriptLine(1, "", values);
  recordLine(state, big);  // more than the file's buffer: the write-out fails now
  EXPECT_TRUE(state.recordFile.isOpen());
  EXPECT_FALSE(state.recordFile.good());
  EXPECT_EQ(recordAsTold(2), RecordStep::dropped) << "a record after the failure is dropped";
  state.recordFile.closeForGood();
  EXPECT_FALSE(state.recordFile.isOpen());
}

TEST_F(RecordFileTest, FullDiskFoundOnlyAtCloseIsHarmless) {
  std::filesystem::create_symlink("/dev/full", kRecordFilePath);
  state.recording = true;
  record(1);
  record(2);
  EXPECT_TRUE(state.recordFile.good()) << "both records still fit in the buffer";
  state.recordFile.closeForGood();
  EXPECT_FALSE(state.recordFile.good());
  EXPECT_FALSE(state.recordFile.isOpen());
  record(3);  // after the close nothing is opened again
  EXPECT_FALSE(state.recordFile.isOpen());
}

// A disk that fills at a given size and has room again later: the process's
// file size limit, with the signal that would end the process ignored, so
// that a write past the limit fails as a write to a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool ok() const { return ok_; }
  void lift() {
    if (!ok_) return;
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signalBefore_);
    ok_ = false;
  }

 private:
  rlimit before_{};
  void (*signalBefore_)(int) = nullptr;
  bool ok_ = false;
};

// Once a write has failed, nothing more reaches the file, even when the disk
// has room again: not the rest of the failed block (the record it cut), not
// what is left at close, not later lines. The file holds what went out before
// the failure, and only that. Failures at the first block and at a later one,
// each at a block's edge and within a block (a short write).
TEST_F(RecordFileTest, NothingReachesTheFileAfterAFailedWrite) {
  constexpr std::size_t kBlock = kRecordFileBufferSize;
  for (const std::size_t room : {std::size_t{0}, std::size_t{100}, kBlock, kBlock + 100}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    std::filesystem::remove(kRecordFilePath);
    PluginState recorder;
    recorder.recording = true;
    const auto recordNext = [&](std::int32_t code) {
      recordLine(recorder, scriptLine(code, "", {code}));
    };
    std::string handed;
    std::int32_t code = 1;
    {
      FileSizeLimit limit(room);
      ASSERT_TRUE(limit.ok());
      while (recorder.recordFile.good()) {
        handed += recordOf(code);
        recordNext(code++);
        ASSERT_LT(handed.size(), room + 3 * kBlock) << "no write failed";
      }
      EXPECT_GE(handed.size(), (room / kBlock + 1) * kBlock)
          << "the write of the block the room ends in failed";
    }
    // The disk has room again: more lines, then the close.
    for (int i = 0; i < 2000; ++i) recordNext(code++);
    recorder.recordFile.closeForGood();
    EXPECT_FALSE(recorder.recordFile.good());
    const std::string bytes = fileBytes();
    EXPECT_EQ(bytes.size(), room);
    EXPECT_EQ(bytes, handed.substr(0, room)) << "the file is what went out before the failure";
  }
}

TEST_F(RecordFileTest, FileRemovedWhileOpenKeepsTakingRecordsAndIsNeverReplaced) {
  state.recording = true;
  record(1);
  // Still reads the removed file once it is gone from the folder.
  std::ifstream removed(kRecordFilePath, std::ios::binary);
  ASSERT_TRUE(removed.is_open());
  std::filesystem::remove(kRecordFilePath);
  record(2);
  { std::ofstream(kRecordFilePath, std::ios::binary) << "someone else's file"; }
  record(3);
  state.recordFile.closeForGood();
  EXPECT_EQ(fileBytes(), "someone else's file") << "a file put in its place is never emptied";
  const std::string kept((std::istreambuf_iterator<char>(removed)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, recordOf(1) + recordOf(2) + recordOf(3));
}

// Permission bits bind everyone but root, so as root the body runs in a child
// process that has given up root for the unprivileged user; the folder is then
// that user's, as it would be the player's. Failures inside the child show in
// its exit status.
class ReadOnlyRecordFolderTest : public RecordFileTest {
 protected:
  static constexpr uid_t kUnprivileged = 65534;

  void asUnprivilegedUser(const std::function<void()>& body) {
    if (geteuid() != 0) {
      body();
      return;
    }
    ASSERT_EQ(chown(kRecordFolder, kUnprivileged, kUnprivileged), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
          setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0) {
        std::fputs("cannot give up root\n", stderr);
        _exit(2);
      }
      body();
      std::fflush(nullptr);
      _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part failed (status " << status << ")";
  }
};

TEST_F(ReadOnlyRecordFolderTest, NothingIsWrittenUntilTheFolderIsWritable) {
  asUnprivilegedUser([this] {
    ASSERT_EQ(chmod(kRecordFolder, 0555), 0);
    state.recording = true;
    record(1);
    EXPECT_FALSE(state.recordFile.isOpen());
    record(2);
    EXPECT_FALSE(fileExists());
    ASSERT_EQ(chmod(kRecordFolder, 0755), 0);
    record(3);
    state.recordFile.closeForGood();
    EXPECT_EQ(fileBytes(), recordOf(3));
  });
}

TEST_F(ReadOnlyRecordFolderTest, ARecordThatCannotBeOpenedIsNeverEmptied) {
  { std::ofstream(kRecordFilePath, std::ios::binary) << "an earlier run's record"; }
  ASSERT_EQ(chmod(kRecordFilePath, 0444), 0);
  asUnprivilegedUser([this] {
    ASSERT_EQ(chmod(kRecordFolder, 0555), 0);
    state.recording = true;
    record(1);
    record(2);
    EXPECT_FALSE(state.recordFile.isOpen());
    state.recordFile.closeForGood();
    EXPECT_EQ(fileBytes(), "an earlier run's record");
  });
}
#endif

}  // namespace
}  // namespace quillmark
