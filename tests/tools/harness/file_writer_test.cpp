// The one writer under failures: each platform call it makes fails in turn
// (a full disk at each write, a failed flush, close or move, ...), and each
// time the file named stays byte for byte as it was, nothing is left beside
// it, and the message says why in plain words. And what is planted beside it
// is passed over, never written through.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "simulation/temp_directory.h"
#include "tests/tools/harness/earlier_record.h"
#include "tools/harness/files/file_writer.h"
#include "tools/harness/files/record_out.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::readFileBytes;
using simulation::writeFileBytes;

// A record long enough to take several writes (the writer copies 64 KiB at
// a time).
std::string longRecord() {
  std::string record;
  while (record.size() < 200 * 1024) {
    record +=
        "EventCommand type: 101\r\nString parameter: \"new\"\r\nNumber parameters:\r\n1: 7\r\n\r\n";
  }
  return record;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The call that fails: its kind, which of its calls, and the error.
enum class Call { createNew, write, flushToDisk, close, copyPermissions, replace, read };
struct Fault {
  Call call;
  int nth;  // 1 for the first call of that kind
  std::errc error;
  const char* words;  // the plain reason the message gives
};

// The fault in force and the calls counted so far, for the failing calls.
Fault fault;
int calls[7];

// Whether this call of kind is the one to fail.
bool failsNow(Call kind) {
  return fault.call == kind && ++calls[static_cast<int>(kind)] == fault.nth;
}
std::error_code injected() {
  return std::make_error_code(fault.error);
}

// The real calls, but the one the fault names fails.
const FileCalls kFailing = [] {
  FileCalls failing;
  failing.createNew = [](const fs::path& path, platform::FileHandle& file) {
    return failsNow(Call::createNew) ? injected() : platform::createNewFile(path, file);
  };
  failing.write = [](platform::FileHandle file, std::string_view bytes, std::size_t& written) {
    return failsNow(Call::write) ? injected() : platform::writeToFile(file, bytes, written);
  };
  failing.flushToDisk = [](platform::FileHandle file) {
    return failsNow(Call::flushToDisk) ? injected() : platform::flushFileToDisk(file);
  };
  failing.close = [](platform::FileHandle file) {
    // The file is closed either way, as a real close that fails does.
    const std::error_code error = platform::closeFile(file);
    return failsNow(Call::close) ? injected() : error;
  };
  failing.copyPermissions = [](const fs::path& like, platform::FileHandle file) {
    return failsNow(Call::copyPermissions) ? injected() : platform::copyPermissions(like, file);
  };
  failing.replace = [](const fs::path& from, const fs::path& to) {
    return failsNow(Call::replace) ? injected() : platform::replaceFile(from, to);
  };
  failing.read = [](platform::FileHandle file, std::span<char> buffer, std::size_t& size) {
    return failsNow(Call::read) ? injected() : platform::readFromFile(file, buffer, size);
  };
  return failing;
}();

class FileWriterFaultTest : public ::testing::TestWithParam<Fault> {
 protected:
  FileWriterFaultTest() {
    fs::create_directory("run");
    writeFileBytes("kept.txt", kEarlierRecord);
    writeFileBytes("run/record.txt", longRecord());
    fault = GetParam();
    for (int& count : calls) count = 0;
    fileCalls = kFailing;
  }
  ~FileWriterFaultTest() override { fileCalls = FileCalls(); }
  simulation::TempDirectory folder_;
};

TEST_P(FileWriterFaultTest, LeavesTheFileAsItWasAndNothingBesideAndSaysWhy) {
  std::string message;
  try {
    RecordOut out("kept.txt", {});
    out.keep("run/record.txt");
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  if (fault.call == Call::createNew) {
    EXPECT_EQ(message, std::string("--record-out kept.txt: the folder . cannot be written: ") +
                           fault.words + "; name a file in another folder");
  } else {
    EXPECT_EQ(message, std::string("--record-out kept.txt: the record could not be written: ") +
                           fault.words + "; kept.txt was left as it was");
  }
  EXPECT_TRUE(readFileBytes("kept.txt") == kEarlierRecord) << "kept.txt was changed";
  EXPECT_EQ(entries("."), (std::vector<std::string>{"kept.txt", "run"}));
}

// Every write of the record's, each failing as a full disk would; then each
// other call, with the errors it meets.
std::vector<Fault> everyFault() {
  constexpr int kWrites = 4;  // 200 KiB in 64 KiB pieces
  std::vector<Fault> faults;
  for (int nth = 1; nth <= kWrites; ++nth) {
    faults.push_back({Call::write, nth, std::errc::no_space_on_device, "the disk is full"});
  }
  faults.insert(
      faults.end(),
      {
          {Call::createNew, 1, std::errc::read_only_file_system, "the file system is read-only"},
          {Call::createNew, 1, std::errc::permission_denied, "permission denied"},
          {Call::write, 1, std::errc::io_error, "the disk could not be read or written"},
          {Call::write, 1, std::errc::file_too_large,
           "the file would be larger than the system allows"},
          {Call::flushToDisk, 1, std::errc::no_space_on_device, "the disk is full"},
          {Call::flushToDisk, 1, std::errc::io_error, "the disk could not be read or written"},
          {Call::close, 1, std::errc::no_space_on_device, "the disk is full"},
          {Call::copyPermissions, 1, std::errc::operation_not_permitted, "permission denied"},
          {Call::replace, 1, std::errc::device_or_resource_busy,
           "the file is in use by another program"},
          {Call::replace, 1, std::errc::read_only_file_system, "the file system is read-only"},
          {Call::replace, 1, std::errc::permission_denied, "permission denied"},
          // The record read back fails: an error taken for its end would
          // move a record cut short, or an empty one, over the kept file.
          {Call::read, 1, std::errc::io_error, "the disk could not be read or written"},
          {Call::read, 3, std::errc::io_error, "the disk could not be read or written"},
      });
  return faults;
}

std::string faultName(const ::testing::TestParamInfo<Fault>& info) {
  constexpr const char* kCalls[] = {"create",      "write", "flush", "close",
                                    "permissions", "move",  "read"};
  return std::string(kCalls[static_cast<int>(info.param.call)]) + std::to_string(info.param.nth) +
         "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EachCall, FileWriterFaultTest, ::testing::ValuesIn(everyFault()),
                         faultName);

// The writes counted above are the writes there are: a fault past the last
// one would test nothing.
TEST(FileWriterTest, TheLongRecordTakesFourWrites) {
  const simulation::TempDirectory folder;
  fault = {Call::write, 0, std::errc::io_error, ""};
  calls[static_cast<int>(Call::write)] = 0;
  fileCalls = kFailing;
  {
    FileWriter writer("out.txt");
    writer.write(longRecord().substr(0, 3 * 64 * 1024 + 1));
    writer.commit();
  }
  fileCalls = FileCalls();
  EXPECT_EQ(calls[static_cast<int>(Call::write)], 1) << "one write takes all it is given";
  writeFileBytes("record.txt", longRecord());
  calls[static_cast<int>(Call::write)] = 0;
  fileCalls = kFailing;
  {
    FileWriter writer("out.txt");
    EXPECT_EQ(writer.copyFrom("record.txt"), longRecord().size());
    writer.commit();
  }
  fileCalls = FileCalls();
  EXPECT_EQ(calls[static_cast<int>(Call::write)], 4);
  EXPECT_EQ(readFileBytes("out.txt"), longRecord());
}

// The names beside in the order given, from 0.
std::uint32_t countedBesideNumber() {
  static std::uint32_t next = 0;
  return next++;
}

// A link put where the file beside would go, by anyone who can write the
// folder: the writer takes another name and the link's target is untouched;
// the links, though named as the harness names its own, are not removed.
TEST(FileWriterTest, PassesOverALinkPlantedBesideAndNeverWritesThroughIt) {
  const simulation::TempDirectory folder;
  writeFileBytes("victim.txt", "someone else's");
  writeFileBytes("kept.txt", kEarlierRecord);
  std::error_code error;
  fs::create_symlink("victim.txt", ".quillmark-host-00000000.new", error);
  fs::create_symlink("nowhere.txt", ".quillmark-host-00000001.new", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  fileCalls.besideNumber = countedBesideNumber;
  {
    RecordOut out("kept.txt", {});
    EXPECT_EQ(out.besideName(), ".quillmark-host-00000002.new");
    out.write(longRecord());
  }
  fileCalls = FileCalls();
  EXPECT_EQ(readFileBytes("kept.txt"), longRecord());
  EXPECT_EQ(readFileBytes("victim.txt"), "someone else's");
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  EXPECT_EQ(entries("."),
            (std::vector<std::string>{".quillmark-host-00000000.new",
                                      ".quillmark-host-00000001.new", "kept.txt", "victim.txt"}));
}

// A file beside that a killed run left is the harness's by its name and is
// removed by the next writer in that folder; one a live writer holds, and the
// author's files however they are named, stay.
TEST(FileWriterTest, RemovesOnlyTheFilesBesideThatEndedRunsLeft) {
  const simulation::TempDirectory folder;
  const std::vector<std::string> authors{"kept.txt",
                                         "kept.txt.new",
                                         "kept.txt.new-1",
                                         ".quillmark-host-0000000.new",
                                         ".quillmark-host-0000000g.new",
                                         ".quillmark-host-0000000A.new",
                                         ".quillmark-host-00000000.new.txt",
                                         "x.quillmark-host-00000000.new"};
  for (const std::string& name : authors) writeFileBytes(name, "the author's");
  writeFileBytes(".quillmark-host-1234abcd.new", "a killed run's");
  fs::create_directory(".quillmark-host-00000003.new");
  FileWriter live("other.txt");
  const std::string liveName = live.beside().filename().string();
  live.write("a live run's");
  {
    FileWriter writer("kept.txt");
    writer.write(kEarlierRecord);
    writer.commit();
  }
  std::vector<std::string> expected = authors;
  expected.push_back(liveName);
  expected.push_back(".quillmark-host-00000003.new");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries("."), expected);
  for (const std::string& name : authors) {
    if (name != "kept.txt") {
      EXPECT_EQ(readFileBytes(name), "the author's") << name;
    }
  }
}

TEST(FileWriterTest, NamesItsFilesBesideAsNoAuthorWould) {
  for (const auto& [name, beside] : std::vector<std::pair<std::string, bool>>{
           {".quillmark-host-00000000.new", true},
           {".quillmark-host-ffffffff.new", true},
           {".quillmark-host-0123abcd.new", true},
           {".quillmark-host-0123ABCD.new", false},
           {".quillmark-host-0123abc.new", false},
           {".quillmark-host-0123abcde.new", false},
           {"quillmark-host-0123abcd.new", false},
           {".quillmark-host-0123abcd.ne", false},
           {"kept.txt.new", false},
       }) {
    EXPECT_EQ(isBesideFileName(name), beside) << name;
  }
  // The name beside is as long whatever the target's: one at the system's
  // longest still has a file beside.
  const simulation::TempDirectory folder;
  const std::string longest(255, 'k');
  FileWriter writer(longest);
  writer.write("whole");
  writer.commit();
  EXPECT_EQ(readFileBytes(longest), "whole");
}

}  // namespace
}  // namespace quillmark::harness
