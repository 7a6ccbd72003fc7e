// The harness ended at once: interrupted while a long script runs, or by a
// crash of the plug-in or a plug-in that ends the process, it leaves no
// temporary folder and no file beside --record-out's, and says so on a line
// of its own, in the transcript's format (JSON Lines parse to the last line);
// a closed pipe stops the run the same way; and a second run in a run
// folder is refused while the first holds it, but not after it was killed.
// Usage: quillmark_sudden_end_tests HARNESS PLUGIN CRASHING_PLUGIN EXITING_PLUGIN WORK
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/temp_directory.h"
#include "tests/support/json_lines.h"
#include "tests/tools/harness/child_process.h"
#include "tests/tools/harness/earlier_record.h"
#include "tools/harness/process/interrupt.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness::testing {

// Shown by name in the tests' names and failures.
void PrintTo(const Interrupt& how, std::ostream* out) {
  *out << how.name;
}

namespace {

namespace fs = std::filesystem;
using simulation::readFileBytes;
using simulation::writeFileBytes;

fs::path harness;
fs::path plugin;
fs::path crashingPlugin;
fs::path exitingPlugin;
fs::path work;

// Far more transcript than a pipe holds: unread, it keeps the harness
// running until the test interrupts it.
std::string longScript(bool recording) {
  std::string script = recording ? "comment quillmark_start_record\n" : "";
  for (int i = 0; i < 20000; ++i) script += "event 101 \"a line of a long scene\" 1 2 3\n";
  return script + "exit\n";
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The last line, and whether a line end comes before it.
std::string lastLine(const std::string& transcript) {
  if (transcript.size() < 2) return transcript;
  const std::size_t start = transcript.rfind('\n', transcript.size() - 2);
  return start == std::string::npos ? transcript : transcript.substr(start + 1);
}

// The transcript's formats.
struct Format {
  std::string name;
  std::vector<std::string> arguments;
  bool json;
};
const std::vector<Format> kFormats{{"text", {}, false}, {"json", {"--format", "json"}, true}};

// Shown by name in the tests' names and failures.
void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

std::vector<std::string> withFormat(const Format& format, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), format.arguments.begin(), format.arguments.end());
  return arguments;
}

// Every line of JSON output is one whole object: each that is not fails the
// test, shown shortly; answers the last object's members.
std::map<std::string, std::string> lastJsonObject(const std::string& output) {
  const auto objects = tests::jsonLines(output);
  std::size_t at = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::size_t end = output.find('\n', at);
    if (!objects[i]) {
      ADD_FAILURE() << "JSON line " << i + 1 << " of " << objects.size() << " is not one object: "
                    << output.substr(at, std::min<std::size_t>(200, end - at));
    }
    at = end + 1;
  }
  if (objects.empty() || !objects.back()) return {};
  return *objects.back();
}

// A folder of the test's own: files/ where the harness runs, temp/ for its
// temporary folder.
class SuddenEndTest : public ::testing::Test {
 protected:
  SuddenEndTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '.';
    }
    folder_ = work / name;
    fs::remove_all(folder_);
    fs::create_directories(files());
    fs::create_directories(temp());
  }
  fs::path files() const { return folder_ / "files"; }
  fs::path temp() const { return folder_ / "temp"; }
  fs::path errors() const { return folder_ / "errors"; }

  fs::path folder_;
};

class InterruptTest : public SuddenEndTest,
                      public ::testing::WithParamInterface<std::tuple<Interrupt, Format>> {};

TEST_P(InterruptTest, StopsTheRunRemovesWhatItMadeAndSaysSoOnALineOfItsOwn) {
  const auto& [how, format] = GetParam();
  writeFileBytes(files() / "long.events", longScript(true));
  writeFileBytes(files() / "kept.txt", kEarlierRecord);
  Child child(
      harness,
      withFormat(format, {"--plugin", plugin.string(), "--record-out", "kept.txt", "long.events"}),
      files(), temp(), errors());
  std::string transcript = child.readSome();
  ASSERT_FALSE(transcript.empty()) << readFileBytes(errors());
  ASSERT_NE(entries(temp()), std::vector<std::string>{})
      << "the run's temporary folder is elsewhere";
  ASSERT_TRUE(child.interrupt(how)) << how.name << " could not be sent";
  transcript += child.readRest();

  EXPECT_EQ(child.wait(), how.status);
  if (format.json) {
    EXPECT_EQ(lastJsonObject(transcript),
              (std::map<std::string, std::string>{{"kind", "\"interrupted\""}}));
  } else {
    EXPECT_EQ(lastLine(transcript), kInterruptedLine);
    EXPECT_EQ(transcript[transcript.size() - kInterruptedLine.size() - 1], '\n');
  }
  EXPECT_NE(readFileBytes(errors()).find(kInterruptedError), std::string::npos)
      << readFileBytes(errors());
  EXPECT_EQ(entries(temp()), std::vector<std::string>{});
  EXPECT_EQ(entries(files()), (std::vector<std::string>{"kept.txt", "long.events"}));
  EXPECT_TRUE(readFileBytes(files() / "kept.txt") == kEarlierRecord) << "kept.txt was changed";
}

TEST_F(SuddenEndTest, AnInterruptWithARelativeTemporaryFolderLeavesNothingThere) {
  if (platformInterrupts().empty()) GTEST_SKIP() << "no interrupt a test program can send here";
  const Interrupt how = platformInterrupts().front();
  writeFileBytes(files() / "long.events", longScript(true));
  // TMPDIR as the harness's folder sees it: files/../temp.
  Child child(harness, {"--plugin", plugin.string(), "long.events"}, files(), "../temp", errors());
  ASSERT_FALSE(child.readSome().empty()) << readFileBytes(errors());
  ASSERT_NE(entries(temp()), std::vector<std::string>{}) << "the temporary folder is elsewhere";
  ASSERT_TRUE(child.interrupt(how));
  child.readRest();
  EXPECT_EQ(child.wait(), how.status);
  EXPECT_EQ(entries(temp()), std::vector<std::string>{});
}

// Test names take letters, digits and underscores only.
std::string interruptName(const ::testing::TestParamInfo<std::tuple<Interrupt, Format>>& param) {
  std::string name = std::get<0>(param.param).name + "_" + std::get<1>(param.param).name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

// Empty where a test program cannot send them.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InterruptTest);
INSTANTIATE_TEST_SUITE_P(EveryWay, InterruptTest,
                         ::testing::Combine(::testing::ValuesIn(platformInterrupts()),
                                            ::testing::ValuesIn(kFormats)),
                         interruptName);

class CrashTest : public SuddenEndTest, public ::testing::WithParamInterface<Format> {};

TEST_P(CrashTest, ACrashOfThePlugInIsSaidOnALineOfItsOwnAndLeavesNoTemporaryFolder) {
  const Format& format = GetParam();
  // The crashing plug-in crashes at an event line with code 13.
  writeFileBytes(files() / "crash.events",
                 "comment quillmark_start_record\nevent 101 \"before\" 1\nevent 13 \"crash\" 0\n");
  Child child(harness, withFormat(format, {"--plugin", crashingPlugin.string(), "crash.events"}),
              files(), temp(), errors());
  const std::string transcript = child.readRest();
  EXPECT_EQ(child.wait(), 3) << transcript << readFileBytes(errors());
  if (format.json) {
    const std::map<std::string, std::string> last = lastJsonObject(transcript);
    EXPECT_EQ(last.count("crash") == 1 ? last.at("crash") : "", "\"onEventCommand\"") << transcript;
    EXPECT_EQ(last.count("line") == 1 ? last.at("line") : "", "3") << transcript;
  } else {
    EXPECT_TRUE(
        transcript.ends_with("\n  !! [plugin-crashed] the plug-in crashed in onEventCommand\n"))
        << transcript;
  }
  EXPECT_EQ(entries(temp()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachFormat, CrashTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param) {
                           return param.param.name;
                         });

TEST_F(SuddenEndTest, AClosedPipeStopsTheRunAndRemovesWhatItMade) {
  writeFileBytes(files() / "long.events", longScript(true));
  writeFileBytes(files() / "kept.txt", kEarlierRecord);
  Child child(harness, {"--plugin", plugin.string(), "--record-out", "kept.txt", "long.events"},
              files(), temp(), errors());
  ASSERT_FALSE(child.readSome().empty()) << readFileBytes(errors());
  child.closeOutput();
  EXPECT_EQ(child.wait(), 1);
  EXPECT_EQ(readFileBytes(errors()), kTranscriptLostError);
  EXPECT_EQ(entries(temp()), std::vector<std::string>{});
  EXPECT_EQ(entries(files()), (std::vector<std::string>{"kept.txt", "long.events"}));
  EXPECT_TRUE(readFileBytes(files() / "kept.txt") == kEarlierRecord) << "kept.txt was changed";
}

// A plug-in that ends the run at once in a callback, and what the error
// output then says.
struct PluginEnd {
  const char* name;
  const fs::path* plugin;
  int code;  // of the event line the plug-in ends the run at
  const char* errors;
};

constexpr const char* kEndedTheProcess =
    "ended the process in onEventCommand, which a plug-in must never do: the game would close";

class PluginEndTest : public SuddenEndTest, public ::testing::WithParamInterface<PluginEnd> {};

TEST_P(PluginEndTest, LeavesNoTemporaryFolderNorFileBesideAndNamesTheCallback) {
  writeFileBytes(files() / "end.events",
                 "comment quillmark_start_record\nevent 101 \"before\" 1\nevent " +
                     std::to_string(GetParam().code) + " \"end\" 0\n");
  writeFileBytes(files() / "kept.txt", kEarlierRecord);
  Child child(harness,
              {"--plugin", GetParam().plugin->string(), "--record-out", "kept.txt", "end.events"},
              files(), temp(), errors());
  const std::string transcript = child.readRest();
  EXPECT_EQ(child.wait(), 3) << transcript << readFileBytes(errors());
  EXPECT_EQ(lastLine(transcript), "  !! [plugin-crashed] the plug-in crashed in onEventCommand\n")
      << transcript;
  EXPECT_EQ(readFileBytes(errors()), std::string("quillmark-host: end.events:3: the plug-in ") +
                                         GetParam().errors +
                                         "\nquillmark-host: stopped there; the steps after it did "
                                         "not run\n");
  EXPECT_EQ(entries(temp()), std::vector<std::string>{});
  EXPECT_EQ(entries(files()), (std::vector<std::string>{"end.events", "kept.txt"}));
  EXPECT_TRUE(readFileBytes(files() / "kept.txt") == kEarlierRecord) << "kept.txt was changed";
}

// Each way the odd plug-ins end the run.
std::vector<PluginEnd> pluginEnds() {
  std::vector<PluginEnd> ends{{"Crash", &crashingPlugin, 13, "crashed in onEventCommand"},
                              {"Exit", &exitingPlugin, 13, kEndedTheProcess}};
#if defined(_WIN32)
  // The system's own call, which no exit handler sees.
  ends.push_back({"ExitProcess", &exitingPlugin, 14, kEndedTheProcess});
#endif
  return ends;
}

INSTANTIATE_TEST_SUITE_P(CrashOrExit, PluginEndTest, ::testing::ValuesIn(pluginEnds()),
                         [](const ::testing::TestParamInfo<PluginEnd>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(SuddenEndTest, ASecondRunInARunFolderIsRefusedWhileTheFirstRunsAndNotAfterItIsKilled) {
  writeFileBytes(files() / "long.events", longScript(false));
  writeFileBytes(files() / "short.events", "event 101 \"short\" 0\nexit\n");
  Child first(harness, {"--plugin", plugin.string(), "--run-in", "run", "long.events"}, files(),
              temp(), folder_ / "first-errors");
  ASSERT_FALSE(first.readSome().empty()) << readFileBytes(folder_ / "first-errors");

  Child second(harness, {"--plugin", plugin.string(), "--run-in", "run", "short.events"}, files(),
               temp(), errors());
  EXPECT_EQ(second.readRest(), "");
  EXPECT_EQ(second.wait(), 2);
  EXPECT_EQ(readFileBytes(errors()),
            "quillmark-host: --run-in run: another run of quillmark-host is using this folder "
            "now; wait for it to end or choose another folder\nquillmark-host: nothing was run\n");

  // Killed, it cannot let go of the lock itself: the system must.
  first.kill();
  first.wait();
  Child next(harness, {"--plugin", plugin.string(), "--run-in", "run", "short.events"}, files(),
             temp(), errors());
  EXPECT_NE(next.readRest(), "");
  EXPECT_EQ(next.wait(), 0) << readFileBytes(errors());
  // The lock leaves nothing behind in the author's folder.
  EXPECT_EQ(entries(files() / "run"), std::vector<std::string>{"DynPlugins"});
}

}  // namespace
}  // namespace quillmark::harness::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s HARNESS PLUGIN CRASHING_PLUGIN EXITING_PLUGIN WORK\n", argv[0]);
    return 2;
  }
  namespace testing = quillmark::harness::testing;
  testing::harness = std::filesystem::absolute(argv[1]);
  testing::plugin = std::filesystem::absolute(argv[2]);
  testing::crashingPlugin = std::filesystem::absolute(argv[3]);
  testing::exitingPlugin = std::filesystem::absolute(argv[4]);
  testing::work = std::filesystem::absolute(argv[5]);
  return RUN_ALL_TESTS();
}
