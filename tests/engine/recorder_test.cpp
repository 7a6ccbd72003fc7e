// The command recorder: the record format byte for byte, and the record file
// on disk, in a fresh folder per test.
#include "engine/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/overwrite.h"
#include "engine/record_file.h"
#include "support/host_records.h"
#include "support/temp_directory.h"

namespace quillmark {
namespace {

using testing::FakeHost;
using testing::readFileBytes;
using testing::scriptLine;

// Gathers formatRecord's output for one line in a fresh string, so the result holds that one
// record only.
std::string formatted(const ScriptLine& line) {
  std::string out;
  formatRecord(line, out);
  return out;
}

// One row: the test name, the line's code, its text, its number parameters and the exact bytes
// expected.
struct FormatCase {
  const char* name;
  std::int32_t code;
  std::string text;
  std::vector<std::int32_t> parameters;
  std::string expected;
};

class RecordFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecordFormatTest, WritesTheRecordByteForByte) {
  const FormatCase& c = GetParam();
  // The fake host is cleared first, then the line is built by hand from the row: the string handle
  // from makeString, the count from the vector's size and the array from makeParameters.
  FakeHost::instance().reset();
  ScriptLine line{};
  line.code = c.code;
  line.stringParameter = FakeHost::instance().makeString(c.text);
  line.parameterCount = static_cast<std::int32_t>(c.parameters.size());
  line.parameters = FakeHost::instance().makeParameters(c.parameters);
  EXPECT_EQ(formatted(line), c.expected);
}

// Each line ends in \r\n, with a blank line after the record. Parameters count from 1. A quote
// inside the text is left unescaped, NUL and 0xFF pass through, and each \n becomes \r\n, so \r\n
// in the text becomes \r\r\n.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordFormatTest,
    ::testing::Values(
        FormatCase{"ThreeParameters",
                   101,
                   "Hi",
                   {0, 5, -1},
                   "EventCommand type: 101\r\nString parameter: \"Hi\"\r\n"
                   "Number parameters:\r\n1: 0\r\n2: 5\r\n3: -1\r\n\r\n"},
        FormatCase{"NoParameters",
                   0,
                   "",
                   {},
                   "EventCommand type: 0\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n"},
        FormatCase{"Extremes",
                   INT32_MIN,
                   "x",
                   {INT32_MIN, INT32_MAX},
                   "EventCommand type: -2147483648\r\nString parameter: \"x\"\r\n"
                   "Number parameters:\r\n1: -2147483648\r\n2: 2147483647\r\n\r\n"},
        FormatCase{"Quote",
                   1,
                   "a\"b",
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a\"b\"\r\n"
                   "Number parameters:\r\n\r\n"},
        FormatCase{"LineFeeds",
                   1,
                   "a\nb\r\nc\n",
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a\r\nb\r\r\nc\r\n\"\r\n"
                   "Number parameters:\r\n\r\n"},
        FormatCase{"NulAndHighBytes",
                   1,
                   std::string("a\0\xFF", 3),
                   {},
                   "EventCommand type: 1\r\nString parameter: \"a" + std::string(1, '\0') +
                       "\xFF\"\r\nNumber parameters:\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Any negative count gives no numbered lines. The zero-initialised line formats its string as "".
TEST(RecordFormatTest, NegativeParameterCountGivesNoParameterLines) {
  ScriptLine line{};
  line.code = 5;
  line.parameterCount = -3;
  EXPECT_EQ(formatted(line),
            "EventCommand type: 5\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n");
}

// Each test runs in a fresh folder that holds DynPlugins unless it says otherwise.
class RecordFileTest : public ::testing::Test {
 protected:
  // Members are built before SetUp, so the fresh folder already exists. The relative DynPlugins
  // folder is made in it for each test.
  void SetUp() override {
    FakeHost::instance().reset();
    std::filesystem::create_directory("DynPlugins");
  }

  // The exact bytes recordLine should append for the line that record(code) builds.
  std::string recordOf(std::int32_t code) {
    std::string out;
    formatRecord(scriptLine(code, "", {code}), out);
    return out;
  }

  // A line whose code and only parameter are both code, with empty text. Whether anything is
  // written is left to recordLine and the state.
  void record(std::int32_t code) {
    const ScriptLine line = scriptLine(code, "", {code});
    recordLine(state, line);
  }

  std::string fileBytes() const { return readFileBytes(kRecordFilePath); }
  bool fileExists() const { return std::filesystem::exists(kRecordFilePath); }

  // Declared before state, so state and its record file are destroyed before the folder is.
  testing::TempDirectory folder;
  PluginState state;
};

// With recording off, recordLine opens nothing, and closing a file that was never opened creates
// none.
TEST_F(RecordFileTest, NotRecordingCreatesNoFile) {
  record(1);
  closeRecordFile(state.recordFile);
  EXPECT_FALSE(fileExists());
}

// Two short records still sit in the stream's buffer. Only closeRecordFile writes them out.
TEST_F(RecordFileTest, RecordsReachTheFileAtCloseNotBefore) {
  state.recording = true;
  record(1);
  record(2);
  EXPECT_EQ(fileBytes(), "") << "records stay in the stream's buffer until it is written out";
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), recordOf(1) + recordOf(2));
}

// The first open truncates a record left from before, so only record 3 remains.
TEST_F(RecordFileTest, FirstOpenEmptiesAnEarlierRecord) {
  { std::ofstream(kRecordFilePath) << "an earlier run's record"; }
  state.recording = true;
  record(3);
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), recordOf(3));
}

// Turning recording off doesn't close the file. Record 2 is skipped and record 3 follows record 1
// in the same file.
TEST_F(RecordFileTest, StartStopStartGoesToTheSameFile) {
  state.recording = true;
  record(1);
  state.recording = false;
  record(2);
  state.recording = true;
  record(3);
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), recordOf(1) + recordOf(3));
}

// While the folder is missing the open fails, and records 1 and 2 are lost. The open is tried
// again on the next recorded line, so record 3 is the first to land.
TEST_F(RecordFileTest, MissingFolderThenCreated) {
  std::filesystem::remove("DynPlugins");
  state.recording = true;
  record(1);
  record(2);
  EXPECT_FALSE(fileExists());
  std::filesystem::create_directory("DynPlugins");
  record(3);
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), recordOf(3));
}

// Two closes without a file create nothing; the stream ends in the fail state and the recording
// flag is left off.
TEST_F(RecordFileTest, CloseWithoutAFileCreatesNothingAndTwiceIsHarmless) {
  closeRecordFile(state.recordFile);
  closeRecordFile(state.recordFile);
  EXPECT_FALSE(fileExists());
  EXPECT_TRUE(state.recordFile.stream.fail());
  EXPECT_FALSE(state.recording);
}

// A line recorded after the close must not reopen the file, which would truncate record 1.
TEST_F(RecordFileTest, LineAfterCloseNeverEmptiesTheRecord) {
  state.recording = true;
  record(1);
  closeRecordFile(state.recordFile);
  record(2);
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), recordOf(1));
}

// Each line is recorded after applyOverwrite. The passed-over code-0 line shows "old" and 1, and
// the next line shows "new" and 42.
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
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(),
            "EventCommand type: 0\r\nString parameter: \"old\"\r\nNumber parameters:\r\n"
            "1: 1\r\n\r\n"
            "EventCommand type: 101\r\nString parameter: \"new\"\r\nNumber parameters:\r\n"
            "1: 42\r\n\r\n");
}

TEST_F(RecordFileTest, LargeRecordsAreWrittenWhole) {
  // More than the stream's buffer and the recorder's own, in one line, with
  // line feeds in the string at and around where pieces of the record end.
  std::vector<std::int32_t> values(20000);
  // Values 0, -7, -14 and so on, so negative numbers of many widths appear.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i) * -7;
  std::string text(100000, 'z');
  // Line feeds every third byte from 16000 to 16399, and one more as the very last byte.
  for (std::size_t at = 16000; at < 16400; at += 3) text[at] = '\n';
  text[99999] = '\n';
  ScriptLine line{};
  line.code = 9;
  line.stringParameter = FakeHost::instance().makeString(text);
  line.parameterCount = static_cast<std::int32_t>(values.size());
  line.parameters = FakeHost::instance().makeParameters(values);

  // The record spelled out the plain way.
  std::string expected = "EventCommand type: 9\r\nString parameter: \"";
  // Each \n spelled as \r\n, as the format writes it.
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  expected += "\"\r\nNumber parameters:\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    expected += std::to_string(i + 1) + ": " + std::to_string(values[i]) + "\r\n";
  }
  expected += "\r\n";

  // The format alone is checked first, then the same record after it passes through the file.
  EXPECT_EQ(formatted(line), expected);
  state.recording = true;
  recordLine(state, line);
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), expected);
}

#if defined(__linux__)
TEST_F(RecordFileTest, WriteFailureDropsLaterRecordsAndKeepsWorking) {
  // /dev/full takes the open and refuses every write.
  std::filesystem::remove("DynPlugins");
  std::filesystem::create_directory("DynPlugins");
  std::filesystem::create_symlink("/dev/full", kRecordFilePath);
  state.recording = true;
  // 5000 numbered lines, which the test takes to be more than the stream's buffer holds.
  std::vector<std::int32_t> values(5000, 1);
  ScriptLine big = scriptLine(1, "", {});
  big.parameterCount = static_cast<std::int32_t>(values.size());
  big.parameters = FakeHost::instance().makeParameters(values);
  recordLine(state, big);  // more than the buffer: the write-out fails now
  EXPECT_TRUE(state.recordFile.stream.is_open());
  // The failed write-out leaves the stream bad but still open.
  EXPECT_TRUE(state.recordFile.stream.bad());
  // Recording after the failure and then closing must both still work; the close leaves the stream
  // closed.
  record(2);
  closeRecordFile(state.recordFile);
  EXPECT_FALSE(state.recordFile.stream.is_open());
}

// Both records fit in the buffer, so the device's refusal shows only at close. The close leaves
// fail set and the stream closed, and record 3 doesn't reopen it.
TEST_F(RecordFileTest, FullDiskFoundOnlyAtCloseIsHarmless) {
  std::filesystem::create_symlink("/dev/full", kRecordFilePath);
  state.recording = true;
  record(1);
  record(2);
  EXPECT_TRUE(state.recordFile.stream.good()) << "both records still fit in the buffer";
  closeRecordFile(state.recordFile);
  EXPECT_TRUE(state.recordFile.stream.fail());
  EXPECT_FALSE(state.recordFile.stream.is_open());
  record(3);  // after the close nothing is opened again
  EXPECT_FALSE(state.recordFile.stream.is_open());
}

// On Linux a removed file stays reachable through handles already open, so records 2 and 3 still
// go to it. The file later put at the path is never truncated because nothing reopens.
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
  closeRecordFile(state.recordFile);
  EXPECT_EQ(fileBytes(), "someone else's file") << "a file put in its place is never emptied";
  // Read through the handle opened before the removal, after the close has written everything out.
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
  // The user and group ids the child process switches to.
  static constexpr uid_t kUnprivileged = 65534;

  // Without root, permission bits already bind, so the body runs in this process.
  void asUnprivilegedUser(const std::function<void()>& body) {
    if (geteuid() != 0) {
      body();
      return;
    }
    // Runs as root before the fork, giving the folder to the unprivileged user.
    ASSERT_EQ(chown("DynPlugins", kUnprivileged, kUnprivileged), 0);
    // Flushes before fork, so that stdio output still buffered is not written once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // The group is set first, since a process that has already given up root may no longer
      // change its group.
      if (setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
          setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0) {
        std::fputs("cannot give up root\n", stderr);
        // _exit ends the child at once, without running exit handlers or static destructors on its
        // copy of the parent's state.
        _exit(2);
      }
      body();
      std::fflush(nullptr);
      // In the child, HasFailure sees only what body reported, and the exit status carries that to
      // the parent.
      _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    // The parent waits for the child and fails unless it exited normally with status 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part failed (status " << status << ")";
  }
};

// With the folder at 0555 the opens fail and no file appears. At 0755 the open for record 3
// succeeds, and that record alone is written.
TEST_F(ReadOnlyRecordFolderTest, NothingIsWrittenUntilTheFolderIsWritable) {
  asUnprivilegedUser([this] {
    ASSERT_EQ(chmod("DynPlugins", 0555), 0);
    state.recording = true;
    record(1);
    EXPECT_FALSE(state.recordFile.stream.is_open());
    record(2);
    EXPECT_FALSE(fileExists());
    ASSERT_EQ(chmod("DynPlugins", 0755), 0);
    record(3);
    closeRecordFile(state.recordFile);
    EXPECT_EQ(fileBytes(), recordOf(3));
  });
}

// A read-only earlier record in a read-only folder can't be opened, so recording and closing leave
// its content as it was.
TEST_F(ReadOnlyRecordFolderTest, ARecordThatCannotBeOpenedIsNeverEmptied) {
  { std::ofstream(kRecordFilePath, std::ios::binary) << "an earlier run's record"; }
  // Done before root is given up, while the file is still root's to change.
  ASSERT_EQ(chmod(kRecordFilePath, 0444), 0);
  asUnprivilegedUser([this] {
    ASSERT_EQ(chmod("DynPlugins", 0555), 0);
    state.recording = true;
    record(1);
    record(2);
    EXPECT_FALSE(state.recordFile.stream.is_open());
    closeRecordFile(state.recordFile);
    EXPECT_EQ(fileBytes(), "an earlier run's record");
  });
}
#endif

}  // namespace
}  // namespace quillmark
