// The built module as a host sees it: loaded by path, its exports resolved by
// name, its state fresh at every load and written out at unload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "host/host_string.h"
#include "host/record_path.h"
#include "host/structures.h"
#include "simulation/host_structures.h"
#include "simulation/loaded_plugin.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"

namespace quillmark {
namespace {

using simulation::parameterValues;
using simulation::readFileBytes;
using simulation::scriptLine;
using simulation::SimulatedHost;

// Fixture that gives every test a fresh module load over a reset simulated host, with the record
// folder made before that load.
class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears what the host logged for earlier tests, so checks such as the empty call list see
    // only this test's calls.
    SimulatedHost::instance().reset();
    // Made before the first load, so the record file written at unload or exit has a folder to go
    // in.
    std::filesystem::create_directory(kRecordFolder);
    load();
  }

  // Loads the plug-in anew, once the last load is gone.
  void load() { plugin.emplace(); }

  // Declared before plugin, so it is destroyed after it: the folder still exists while the plug-in
  // unloads and writes its record.
  simulation::TempDirectory folder;
  // Held in an optional so that emplace destroys, and so unloads, the current plug-in before the
  // new one is built.
  std::optional<simulation::LoadedPlugin> plugin;
};

TEST_F(ModuleTest, LinkVersionIsAModifiableThreeInFourBytes) {
  auto* version = reinterpret_cast<unsigned char*>(plugin->exports().linkVersion);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[0], 3);
  std::int32_t whole;
  // On a little-endian host, byte 0 being 3 and the whole word being 3 means bytes 1 to 3 are all
  // zero.
  std::memcpy(&whole, version, 4);
  EXPECT_EQ(whole, 3);
  version[1] = 0;  // writable: a constant would fault here
}

TEST_F(ModuleTest, CommentResultsThroughTheExport) {
  // Text that is not a command and the two append commands answer true; every other command
  // answers false.
  EXPECT_TRUE(plugin->comment("not a command"));
  EXPECT_TRUE(plugin->comment("quillmark_append_number", 0, 1.0));
  EXPECT_TRUE(plugin->comment("quillmark_append_string"));
  EXPECT_FALSE(plugin->comment("quillmark_add_param", 2, 1.0, 1.0));
  EXPECT_FALSE(plugin->comment("quillmark_set_index", 1, 5.0));
  EXPECT_FALSE(plugin->comment("quillmark_clear_params"));
  EXPECT_FALSE(plugin->comment("quillmark_start_record"));
  EXPECT_FALSE(plugin->comment("quillmark_stop_record"));
  EXPECT_FALSE(plugin->comment("quillmark_overwrite_next"));
}

TEST_F(ModuleTest, EveryLoadStartsFromTheStateAtLoad) {
  // The loop variable hides the member function, which is why the reload below goes through
  // this->load().
  for (int load = 0; load < 2; ++load) {
    if (load > 0) this->load();
    // A one-argument add right after load uses index 5; set_index is left to
    // the next load to forget.
    EXPECT_FALSE(plugin->comment("quillmark_add_param", 1, 10.0));
    // Each one-argument add moves the index on by one, so this value lands at position 6.
    EXPECT_FALSE(plugin->comment("quillmark_add_param", 1, 20.0));
    EXPECT_FALSE(plugin->comment("quillmark_overwrite_next"));
    // Seven zero parameters, so positions 5 and 6 exist and position 7 shows that nothing spills
    // past them.
    ScriptLine line = scriptLine(101, "", {0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(plugin->event(line));
    EXPECT_EQ(parameterValues(line.parameters, 7),
              (std::vector<std::int32_t>{0, 0, 0, 0, 10, 20, 0}));
    EXPECT_FALSE(plugin->comment("quillmark_set_index", 1, 1.0));
    // Leaves queued text behind as well, for the reload to discard along with the index.
    plugin->comment("quillmark_append_number", 0, 3.0);
    plugin->unload();
  }
}

// Without overwrite_next, queued text and parameters leave the line untouched, and no host routine
// is called.
TEST_F(ModuleTest, IdleLineIsLeftAloneAndAnsweredTrue) {
  plugin->comment("quillmark_append_number", 0, 7.0);
  plugin->comment("quillmark_add_param", 2, 1.0, 9.0);
  ScriptLine line = scriptLine(101, "keep", {1});
  EXPECT_TRUE(plugin->event(line));
  EXPECT_EQ(readHostString(line.stringParameter), "keep");
  EXPECT_EQ(parameterValues(line.parameters, 1), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(SimulatedHost::instance().calls().empty());
}

TEST_F(ModuleTest, TitleResetKeepsQueueAndFileButStopsRecording) {
  plugin->comment("quillmark_start_record");
  ScriptLine first = scriptLine(1, "", {});
  plugin->event(first);
  plugin->comment("quillmark_add_param", 2, 1.0, 77.0);
  // The title screen stops recording, so the next line is left out of the file, but the queued 77
  // and the first record are kept.
  plugin->titleScreen();
  ScriptLine unrecorded = scriptLine(2, "", {});
  plugin->event(unrecorded);
  plugin->comment("quillmark_start_record");
  plugin->comment("quillmark_overwrite_next");
  ScriptLine third = scriptLine(3, "", {0});
  EXPECT_TRUE(plugin->event(third));
  EXPECT_EQ(parameterValues(third.parameters, 1), (std::vector<std::int32_t>{77}));
  plugin->exit();
  // Each record gives the type, the quoted string, and each number as its 1-based position and
  // value, then a blank line, with CRLF line ends. A line without parameters has nothing under the
  // heading.
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 1\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n"
            "EventCommand type: 3\r\nString parameter: \"\"\r\nNumber parameters:\r\n"
            "1: 77\r\n\r\n");
}

TEST_F(ModuleTest, UnloadWritesOutTheRecordWithoutOnExit) {
  plugin->comment("quillmark_start_record");
  ScriptLine line = scriptLine(101, "Hi", {0, 5, -1});
  plugin->event(line);
  plugin->comment("quillmark_add_param", 2, 1.0, 1.0);  // still queued at unload
  // Nothing is written while the plug-in stays loaded; the record reaches the file only at unload
  // here.
  EXPECT_EQ(readFileBytes(kRecordFilePath), "");
  plugin->unload();
  // The values are the line's own, since no overwrite was asked for.
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 101\r\nString parameter: \"Hi\"\r\nNumber parameters:\r\n"
            "1: 0\r\n2: 5\r\n3: -1\r\n\r\n");
}

// Calling exit twice and then unloading, without ever starting a record, must not create the file
// at all.
TEST_F(ModuleTest, OnExitWithoutRecordingCreatesNothing) {
  plugin->exit();
  plugin->exit();
  plugin->unload();
  EXPECT_FALSE(std::filesystem::exists(kRecordFilePath));
}

}  // namespace
}  // namespace quillmark
