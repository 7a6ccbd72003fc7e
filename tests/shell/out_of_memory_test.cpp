// Running out of memory inside the callbacks. This program links the counting
// allocator, which on Linux also serves the loaded module (its calls resolve to
// the executable's definitions), so that the n-th allocation made inside a
// callback fails. For every n over a scenario that reaches every
// command, the overwrite and the recorder, no exception may leave a callback,
// the plug-in must go on working once memory is back, and nothing may leak.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/for_checks.h"
#include "host/host_string.h"
#include "host/record_path.h"
#include "host/structures.h"
#include "simulation/counting_allocator.h"
#include "simulation/host_structures.h"
#include "simulation/loaded_plugin.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"

namespace {

// Allocations count only while a callback runs, and never inside the fake
// host's routines.
bool counting = false;

bool countsAllocation() {
  return counting && !quillmark::simulation::SimulatedHost::instance().inRoutine();
}

}  // namespace

namespace quillmark {
namespace {

using simulation::commentData;
using simulation::parameterValues;
using simulation::readFileBytes;
using simulation::scriptLine;
using simulation::SimulatedHost;

// The plug-in, its callbacks counted and any exception leaving them reported,
// and the records of every line it handled while recording.
class Plugin {
 public:
  Plugin() { simulation::setAllocationFilter(countsAllocation); }

  bool comment(std::string_view name, std::int32_t count = 0, double first = 0.0,
               double second = 0.0) {
    return comment("", commentData(name, count, first, second));
  }
  bool comment(const char* rawText, const CommentData& data) {
    bool result = false;
    callback(data.commandName, [&] { result = plugin_.comment(rawText, data); });
    return result;
  }

  // Runs a line; while recording, keeps the record of the line as it was left.
  void line(ScriptLine& line, bool recorded) {
    callback("onEventCommand", [&] { plugin_.event(line); });
    if (recorded) {
      records.emplace_back();
      formatRecord(line, records.back());
    }
  }

  void titleScreen() {
    callback("onInitTitleScreen", [&] { plugin_.titleScreen(); });
  }
  void exit() {
    callback("onExit", [&] { plugin_.exit(); });
  }

  std::vector<std::string> records;

 private:
  static void callback(std::string_view name, const std::function<void()>& call) {
    counting = true;
    try {
      call();
    } catch (...) {
      counting = false;
      ADD_FAILURE() << "an exception left " << name << " (at allocation "
                    << simulation::allocationCount() << ")";
    }
    counting = false;
  }

  simulation::LoadedPlugin plugin_;
};

// Every command, both forms of add_param with a queue that grows, a passed-over
// and an overwritten line, the recorder's first open, records large and small.
void scenario(Plugin& plugin) {
  plugin.titleScreen();
  plugin.comment("quillmark_start_record");
  plugin.comment("quillmark_append_string  a text longer than a short string holds",
                 commentData("quillmark_append_string"));
  plugin.comment("quillmark_append_number", 0, -123456.0);
  for (int i = 0; i < 5; ++i) plugin.comment("quillmark_add_param", 1, i);
  plugin.comment("quillmark_add_param", 2, 1.0, -5.0);
  plugin.comment("quillmark_set_index", 1, 2.0);
  plugin.comment("quillmark_overwrite_next");
  ScriptLine passed = scriptLine(0, "passed over", {1, 2});
  plugin.line(passed, true);
  ScriptLine changed = scriptLine(101, "old", {0, 0, 0, 0, 0, 0, 0, 0});
  plugin.line(changed, true);
  plugin.comment("quillmark_add_param", 1, 7.0);
  plugin.comment("quillmark_clear_params");
  plugin.comment("quillmark_stop_record");
  ScriptLine unrecorded = scriptLine(102, "", {1});
  plugin.line(unrecorded, false);
  plugin.comment("quillmark_start_record");
  // More than one block of the record file's buffer.
  const std::vector<std::int32_t> values(5000, -2147483647);
  ScriptLine large = scriptLine(103, std::string(5000, '\n'), values);
  plugin.line(large, true);
}

// With memory back: the plug-in overwrites and records as it should.
void stillWorks(Plugin& plugin) {
  plugin.titleScreen();
  plugin.comment("quillmark_clear_params");
  plugin.comment("quillmark_append_string  after", commentData("quillmark_append_string"));
  plugin.comment("quillmark_add_param", 2, 1.0, 77.0);
  plugin.comment("quillmark_overwrite_next");
  plugin.comment("quillmark_start_record");
  ScriptLine line = scriptLine(101, "before", {0, 0});
  plugin.line(line, true);
  EXPECT_EQ(readHostString(line.stringParameter), "after");
  EXPECT_EQ(parameterValues(line.parameters, 2), (std::vector<std::int32_t>{77, 0}));
  ScriptLine next = scriptLine(5, "y", {9});
  plugin.line(next, true);
  plugin.exit();
}

// How many records the file lacks, when it holds the others whole and in order
// and ends with the last `required` of them; nullopt when it does not.
std::optional<std::size_t> missingRecords(const std::string& file,
                                          const std::vector<std::string>& records,
                                          std::size_t required) {
  std::size_t at = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (file.compare(at, records[i].size(), records[i]) == 0) {
      at += records[i].size();
    } else if (i + required >= records.size()) {
      return std::nullopt;
    } else {
      ++missing;
    }
  }
  if (at != file.size()) return std::nullopt;
  return missing;
}

struct FailureMode {
  const char* name;
  bool persists;  // every allocation from the n-th on fails, until the scenario ends
};

void PrintTo(const FailureMode& mode, std::ostream* out) {
  *out << mode.name;
}

class OutOfMemoryTest : public testing::TestWithParam<FailureMode> {
 protected:
  void SetUp() override { std::filesystem::create_directory(kRecordFolder); }

  // One load of the module: the scenario with its allocations `from` to `until`
  // failing (none when from is 0), then the check that it still works. Returns
  // the allocations counted in the scenario.
  long long run(long long from, long long until) {
    const auto start = static_cast<long long>(simulation::allocationCount());
    if (from != 0) {
      simulation::failAllocations(
          static_cast<std::uint64_t>(start + from),
          static_cast<std::uint64_t>(until == LLONG_MAX ? until : start + until));
    }
    Plugin plugin;
    scenario(plugin);
    const long long counted = static_cast<long long>(simulation::allocationCount()) - start;
    simulation::failAllocations(0, 0);
    stillWorks(plugin);
    // A line that met a failure may lack its record, but no record is torn and
    // the file was emptied only at its first open, so the others are all there,
    // in order, and those made with memory back are never missing.
    const std::string file = readFileBytes(kRecordFilePath);
    const std::optional<std::size_t> missing =
        missingRecords(file, plugin.records, from == 0 ? plugin.records.size() : 2);
    EXPECT_TRUE(missing.has_value()) << "the record file after allocation " << from << " failed";
    if (until == from) {
      EXPECT_LE(missing.value_or(0), 1u) << "one failure, records lost: allocation " << from;
    }
    return counted;
  }

  simulation::TempDirectory folder;
};

TEST(OutOfMemoryHookTest, ModuleAllocationsComeThroughThisProgram) {
  Plugin plugin;
  const std::uint64_t before = simulation::allocationCount();
  plugin.comment("quillmark_append_string  a text longer than a short string holds",
                 commentData("quillmark_append_string"));
  EXPECT_GT(simulation::allocationCount(), before)
      << "the module's operator new is not this program's";
  plugin.comment("quillmark_clear_params");
}

TEST_P(OutOfMemoryTest, EveryAllocationFailingOnceIsContained) {
  SimulatedHost& host = SimulatedHost::instance();
  host.reset();
  const long long total = run(0, 0);
  // The text as it grows, the queue's growth, the file's buffer and more.
  ASSERT_GE(total, 5) << "the scenario should allocate in many places";
  for (long long n = 1; n <= total; ++n) {
    host.reset();
    std::filesystem::remove(kRecordFilePath);
    const std::int64_t liveBefore = simulation::liveBlocks();
    const long long counted = run(n, GetParam().persists ? LLONG_MAX : n);
    EXPECT_GE(counted, n) << "allocation " << n << " was never reached";
    host.reset();
    EXPECT_EQ(simulation::liveBlocks(), liveBefore)
        << "blocks leaked when allocation " << n << " failed";
    if (testing::Test::HasFailure()) break;
  }
  RecordProperty("allocation_points", static_cast<int>(total));
  std::printf("%lld allocation points, each failed in turn\n", total);
}

INSTANTIATE_TEST_SUITE_P(Allocations, OutOfMemoryTest,
                         testing::Values(FailureMode{"OnlyTheNth", false},
                                         FailureMode{"FromTheNthOn", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillmark
