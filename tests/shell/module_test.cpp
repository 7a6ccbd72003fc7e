// The built module as a host sees it: loaded by path, its exports resolved by
// name, its state fresh at every load and written out at unload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "host/host_string.h"
#include "host/record_path.h"
#include "host/records.h"
#include "simulation/host_records.h"
#include "simulation/loaded_module.h"
#include "simulation/plugin_exports.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"

namespace quillmark {
namespace {

using simulation::LoadedModule;
using simulation::parameterValues;
using simulation::readFileBytes;
using simulation::scriptLine;
using simulation::SimulatedHost;

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    SimulatedHost::instance().reset();
    std::filesystem::create_directory(kRecordFolder);
    load();
  }

  void load() {
    module = std::make_unique<LoadedModule>(simulation::pluginPathBesideExecutable());
    std::string missing;
    const simulation::PluginExports exports = simulation::resolvePluginExports(*module, missing);
    ASSERT_EQ(missing, "");
    onComment = exports.onComment;
    onEventCommand = exports.onEventCommand;
    onInitTitleScreen = exports.onInitTitleScreen;
    onExit = exports.onExit;
  }

  bool comment(std::string_view name, std::int32_t count = 0, double first = 0.0,
               double second = 0.0, const char* rawText = "") {
    const CommentData data = simulation::commentData(name, count, first, second);
    return onComment(rawText, &data);
  }

  simulation::TempDirectory folder;
  std::unique_ptr<LoadedModule> module;
  decltype(&::onComment) onComment = nullptr;
  decltype(&::onEventCommand) onEventCommand = nullptr;
  decltype(&::onInitTitleScreen) onInitTitleScreen = nullptr;
  decltype(&::onExit) onExit = nullptr;
};

TEST_F(ModuleTest, LinkVersionIsAModifiableThreeInFourBytes) {
  auto* version = static_cast<unsigned char*>(module->symbol("linkVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[0], 3);
  std::int32_t whole;
  std::memcpy(&whole, version, 4);
  EXPECT_EQ(whole, 3);
  version[1] = 0;  // writable: a constant would fault here
}

TEST_F(ModuleTest, CommentResultsThroughTheExport) {
  EXPECT_TRUE(comment("not a command"));
  EXPECT_TRUE(comment("quillmark_append_number", 0, 1.0));
  EXPECT_TRUE(comment("quillmark_append_string"));
  EXPECT_FALSE(comment("quillmark_add_param", 2, 1.0, 1.0));
  EXPECT_FALSE(comment("quillmark_set_index", 1, 5.0));
  EXPECT_FALSE(comment("quillmark_clear_params"));
  EXPECT_FALSE(comment("quillmark_start_record"));
  EXPECT_FALSE(comment("quillmark_stop_record"));
  EXPECT_FALSE(comment("quillmark_overwrite_next"));
}

TEST_F(ModuleTest, EveryLoadStartsFromTheStateAtLoad) {
  for (int load = 0; load < 2; ++load) {
    if (load > 0) this->load();
    // A one-argument add right after load uses index 5; set_index is left to
    // the next load to forget.
    EXPECT_FALSE(comment("quillmark_add_param", 1, 10.0));
    EXPECT_FALSE(comment("quillmark_add_param", 1, 20.0));
    EXPECT_FALSE(comment("quillmark_overwrite_next"));
    ScriptLine line = scriptLine(101, "", {0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(onEventCommand(&line));
    EXPECT_EQ(parameterValues(line.parameters, 7),
              (std::vector<std::int32_t>{0, 0, 0, 0, 10, 20, 0}));
    EXPECT_FALSE(comment("quillmark_set_index", 1, 1.0));
    comment("quillmark_append_number", 0, 3.0);
    module->unload();
  }
}

TEST_F(ModuleTest, IdleLineIsLeftAloneAndAnsweredTrue) {
  comment("quillmark_append_number", 0, 7.0);
  comment("quillmark_add_param", 2, 1.0, 9.0);
  ScriptLine line = scriptLine(101, "keep", {1});
  EXPECT_TRUE(onEventCommand(&line));
  EXPECT_EQ(readHostString(line.stringParameter), "keep");
  EXPECT_EQ(parameterValues(line.parameters, 1), (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(SimulatedHost::instance().calls().empty());
}

TEST_F(ModuleTest, TitleResetKeepsQueueAndFileButStopsRecording) {
  comment("quillmark_start_record");
  ScriptLine first = scriptLine(1, "", {});
  onEventCommand(&first);
  comment("quillmark_add_param", 2, 1.0, 77.0);
  onInitTitleScreen();
  ScriptLine unrecorded = scriptLine(2, "", {});
  onEventCommand(&unrecorded);
  comment("quillmark_start_record");
  comment("quillmark_overwrite_next");
  ScriptLine third = scriptLine(3, "", {0});
  EXPECT_TRUE(onEventCommand(&third));
  EXPECT_EQ(parameterValues(third.parameters, 1), (std::vector<std::int32_t>{77}));
  onExit();
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 1\r\nString parameter: \"\"\r\nNumber parameters:\r\n\r\n"
            "EventCommand type: 3\r\nString parameter: \"\"\r\nNumber parameters:\r\n"
            "1: 77\r\n\r\n");
}

TEST_F(ModuleTest, UnloadWritesOutTheRecordWithoutOnExit) {
  comment("quillmark_start_record");
  ScriptLine line = scriptLine(101, "Hi", {0, 5, -1});
  onEventCommand(&line);
  comment("quillmark_add_param", 2, 1.0, 1.0);  // still queued at unload
  EXPECT_EQ(readFileBytes(kRecordFilePath), "");
  module->unload();
  EXPECT_EQ(readFileBytes(kRecordFilePath),
            "EventCommand type: 101\r\nString parameter: \"Hi\"\r\nNumber parameters:\r\n"
            "1: 0\r\n2: 5\r\n3: -1\r\n\r\n");
}

TEST_F(ModuleTest, OnExitWithoutRecordingCreatesNothing) {
  onExit();
  onExit();
  module->unload();
  EXPECT_FALSE(std::filesystem::exists(kRecordFilePath));
}

}  // namespace
}  // namespace quillmark
