// The benchmark cases: the plug-in and the baseline module loaded as a host
// loads them, the comment lines and event command lines they are called with,
// and the registration of each benchmark with Google Benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/structures.h"
#include "simulation/host_structures.h"
#include "simulation/loaded_module.h"
#include "simulation/loaded_plugin.h"

namespace quillmark::bench {

using OnComment = decltype(simulation::PluginExports::onComment);
using OnEventCommand = decltype(simulation::PluginExports::onEventCommand);

// The module of empty exports, beside the plug-in.
std::string baselinePath();

// The plug-in and the baseline, each loaded as a host loads a plug-in. The
// timed loops call both through the pointers to their exports, so that a
// figure and its baseline are measured the same way.
struct Modules {
  simulation::LoadedPlugin plugin;
  simulation::LoadedModule baseline{baselinePath()};
  OnComment onComment = plugin.exports().onComment;
  OnEventCommand onEventCommand = plugin.exports().onEventCommand;
  OnComment emptyComment = baseline.requireFunction<OnComment>("emptyComment");
  OnEventCommand emptyEventCommand = baseline.requireFunction<OnEventCommand>("emptyEventCommand");

  // Back to idle: nothing armed, nothing pending, not recording.
  void settle() const {
    plugin.titleScreen();
    plugin.comment("quillmark_clear_params");
  }
};

// A comment line as the host hands it over.
struct Comment {
  std::string rawText;
  CommentData data;
};

Comment comment(std::string_view name, std::int32_t count = 0, double first = 0.0,
                double second = 0.0);

inline constexpr std::string_view kText32 = "0123456789abcdefghijklmnopqrstuv";
static_assert(kText32.size() == 32);

inline constexpr std::int32_t kOverwriteValues[8] = {-1,        100, 20000, INT32_MIN,
                                                     INT32_MAX, 7,   42,    123456};

// The comment lines of a script that arms an overwrite of a line with eight
// numeric parameters and a 32-byte string.
std::vector<Comment> armingComments();

// The line the armed overwrite lands on. REQUIRES: the simulated host has room.
ScriptLine overwrittenLine();

// The comments, then the line, through the plug-in's exports.
void armAndOverwrite(const Modules& m, const std::vector<Comment>& comments, ScriptLine& line);

// The lines the recording benchmarks write, in turn, and their records.
std::vector<ScriptLine> recordedLines();
std::vector<std::string> formattedRecords(const std::vector<ScriptLine>& lines);

// One comment command per call; growing commands get a clear_params every
// clearEvery-th call so that each call measures one command, not an ever-longer queue.
struct CommentCase {
  const char* benchmark;
  Comment comment;
  int clearEvery;
  bool unknown = false;
};
std::vector<CommentCase> commentCases();

// Operator new calls seen during a benchmark's timed loops, over all its runs.
struct AllocationTally {
  std::uint64_t calls = 0;
  std::uint64_t allocations = 0;
};
const AllocationTally& allocationTally(const std::string& benchmark);

// REQUIRES: m outlives the benchmark run.
void registerCallBenchmarks(const Modules& m);
void registerRecordingBenchmarks();

}  // namespace quillmark::bench
