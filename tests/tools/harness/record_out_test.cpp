// The file --record-out names: the record written beside it and moved into
// place, and what is kept when that cannot be done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/temp_directory.h"
#include "tests/tools/harness/earlier_record.h"
#include "tools/harness/files/file_writer.h"
#include "tools/harness/files/record_out.h"
#include "tools/harness/platform/file_errors.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::readFileBytes;
using simulation::writeFileBytes;

std::vector<std::string> entries(const fs::path& folder = ".") {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
    EXPECT_TRUE(fs::exists(out.besideName()));  // checked writable before the run
    EXPECT_TRUE(isBesideFileName(out.besideName()));
    EXPECT_TRUE(out.keep("run/record.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt"), kNewRecord);
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.txt", "run"}));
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
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.txt", "run"}));
}

TEST_F(RecordOutTest, TheNewFileBesideTakesANameNoFileHas) {
  writeFileBytes("kept.txt.new", "the author's");
  {
    RecordOut out("kept.txt", {});
    EXPECT_TRUE(isBesideFileName(out.besideName())) << out.besideName();
    EXPECT_TRUE(out.keep("run/record.txt"));
  }
  EXPECT_EQ(readFileBytes("kept.txt.new"), "the author's");
  EXPECT_EQ(readFileBytes("kept.txt"), kNewRecord);
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.txt", "kept.txt.new", "run"}));
}

// The names of the harness's own files: a record kept under one would be
// replaced or removed by the harness itself; refused before the run.
TEST_F(RecordOutTest, RefusesTheNamesOfTheHarnesssOwnFiles) {
  for (const std::string name :
       {"quillmark-host.lock", "run/Quillmark-Host.LOCK", ".quillmark-host-0123abcd.new"}) {
    try {
      RecordOut out(name, {});
      ADD_FAILURE() << name << " was taken";
    } catch (const PathError& e) {
      EXPECT_NE(std::string(e.what()).find("is the name of a file quillmark-host makes for itself"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.txt", "run"}));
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
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"kept.txt"}));
}

}  // namespace
}  // namespace quillmark::harness
