// What reading an author's file costs per line, from a thousand lines to a
// million: the script reader on a script of every common step, and the record
// reader on the plug-in's record of as many event lines. The time per line
// should stay flat as the file grows.
//   quillmark_script_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/for_checks.h"
#include "simulation/host_structures.h"
#include "simulation/simulated_host.h"
#include "tools/harness/event_script.h"
#include "tools/harness/record_script.h"

namespace {

using namespace quillmark;

// A script of `lines` lines, cycling through the steps an author writes most.
std::string scriptOf(std::int64_t lines) {
  static const std::vector<std::string> kSteps{
      "comment quillmark_append_string: Hello, traveller",
      "comment quillmark_add_param: 2, 150",
      "comment quillmark_overwrite_next",
      "event 101 \"Old text with \\\"quotes\\\" and \\xE3\\x81\\x82\" 0 0 2 1",
      "expect 101 \"Hello, traveller\" 0 150 2 1",
      "# a remark",
      "",
      "event 0 \"\"",
  };
  std::string script = "title\n";
  for (std::int64_t i = 1; i < lines; ++i) {
    script += kSteps[static_cast<std::size_t>(i) % kSteps.size()];
    script += '\n';
  }
  return script;
}

// The plug-in's record of `records` event lines, four lines each and more.
std::string recordOf(std::int64_t records) {
  simulation::SimulatedHost::instance().reset();
  const std::vector<std::int32_t> parameters{0, 150, 2, 1};
  const ScriptLine line = simulation::scriptLine(101, "Hello,\ntraveller \"x\"", parameters);
  std::string record;
  for (std::int64_t i = 0; i < records; ++i) formatRecord(line, record);
  simulation::SimulatedHost::instance().reset();
  return record;
}

void perLine(benchmark::State& state, std::int64_t lines) {
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(lines) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void readScript(benchmark::State& state) {
  const std::string script = scriptOf(state.range(0));
  for (auto _ : state) {
    harness::EventScript read = harness::parseEventScript(script, "bench.events");
    benchmark::DoNotOptimize(read.steps.data());
  }
  perLine(state, state.range(0));
}
BENCHMARK(readScript)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void readRecord(benchmark::State& state) {
  const std::string record = recordOf(state.range(0));
  const std::int64_t lines =
      static_cast<std::int64_t>(std::count(record.begin(), record.end(), '\n'));
  for (auto _ : state) {
    harness::ScriptFromRecord read = harness::scriptFromRecord(record, "bench.txt");
    benchmark::DoNotOptimize(read.script.data());
  }
  perLine(state, lines);
}
BENCHMARK(readRecord)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
