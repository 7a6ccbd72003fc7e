// The file --record-out names: the record written beside it and moved into
// place, and what is kept when that cannot be done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "simulation/temp_directory.h"
#include "tests/tools/harness/earlier_record.h"
#include "tools/harness/files/record_out.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::readFileBytes;
using simulation::writeFileBytes;

constexpr const char* kNewRecord =
    "EventCommand type: 101\r\nString parameter: \"new\"\r\nNumber parameters:\r\n1: 7\r\n\r\n";

// In a fresh folder: the author's earlier record kept.txt, and the record the
// plug-in wrote in run/.
class RecordOutTest : public ::testing::Test {
 protected:
  RecordOutTest() {
    fs::create_directory("run");
    writeFileBytes("kept.txt", kEarlierRecord);
    writeFileBytes("run/record.txt", kNewRecord);
  }
  simulation::TempDirectory folder_;
};

TEST_F(RecordOutTest, ReplacesAnEarlierRecordAndLeavesNothingBeside) {
  {
    RecordOut out("kept.txt", {});
    EXPECT_TRUE(fs::exists("kept.txt.new"));  // checked writable before the run
    EXPECT_TRUE(out.keep("run/record.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt"), kNewRecord);
  EXPECT_FALSE(fs::exists("kept.txt.new"));
}

TEST_F(RecordOutTest, ReplacingKeepsThePermissionsOfTheReplacedFile) {
  fs::permissions("kept.txt", fs::perms::owner_read | fs::perms::owner_write);
  const fs::perms before = fs::status("kept.txt").permissions();
  {
    RecordOut out("kept.txt", {});
    EXPECT_TRUE(out.keep("run/record.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt"), kNewRecord);
  EXPECT_EQ(fs::status("kept.txt").permissions(), before);
}

TEST_F(RecordOutTest, WithoutARecordFileLeavesTheFileAndNothingBeside) {
  {
    RecordOut out("kept.txt", {});
    EXPECT_FALSE(out.keep("run/none.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt"), kEarlierRecord);
  EXPECT_FALSE(fs::exists("kept.txt.new"));
}

TEST_F(RecordOutTest, TheNewFileBesideTakesANameNoFileHas) {
  writeFileBytes("kept.txt.new", "the author's");
  {
    RecordOut out("kept.txt", {});
    EXPECT_EQ(out.besideName(), "kept.txt.new-1");
    EXPECT_TRUE(out.keep("run/record.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt.new"), "the author's");
  EXPECT_EQ(readFileBytes("kept.txt"), kNewRecord);
  EXPECT_FALSE(fs::exists("kept.txt.new-1"));
}

TEST_F(RecordOutTest, AFailedMoveKeepsWhatIsThereAndLeavesNothingBeside) {
  fs::create_directory("out");
  writeFileBytes("out/kept.txt", kEarlierRecord);
  {
    RecordOut out("out/kept.txt", {});
    // During the run, something else takes the name: the move must fail.
    fs::remove("out/kept.txt");
    fs::create_directory("out/kept.txt");
    writeFileBytes("out/kept.txt/inside.txt", "not to be lost");
    try {
      out.keep("run/record.txt");
      ADD_FAILURE() << "the move into a folder that holds a file succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(),
                   "--record-out out/kept.txt: the record could not be written: is a directory; "
                   "out/kept.txt was left as it was");
    }
  }
  EXPECT_EQ(readFileBytes("out/kept.txt/inside.txt"), "not to be lost");
  EXPECT_FALSE(fs::exists("out/kept.txt.new"));
}

}  // namespace
}  // namespace quillmark::harness
