// What reading an author's file costs per line, from a thousand lines to a
// million: the script reader on a script of every common step, and the record
// reader on the plug-in's record of as many lines. The time per line should
// stay flat as the file grows.
//
// Each reading is timed from the reading to the freeing of what it read, in
// CPU time (user and system), two ways:
// - in process (fresh:0): readings one after another in this process, which
//   keeps the memory it has freed (the heap is never trimmed, and blocks up
//   to 32 MB come from it), so that a reading reuses the memory of the one
//   before (an untimed one first) whatever the file's size: the reader's own
//   work and the cache;
// - fresh (fresh:1): each reading in a child process forked for it, as a
//   run of the harness reads its script once in a process of its own: that
//   plus the page faults of the fresh memory it fills. On a virtual machine
//   a page fault can cost tens of microseconds, and they then outweigh the
//   rest.
//   quillmark_script_bench [Google Benchmark flags]
// Each benchmark shows ns_per_line (CPU time per line) and faults_per_line
// (page faults per line, in a fresh process the memory the reading filled).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "engine/for_checks.h"
#include "simulation/host_structures.h"
#include "simulation/simulated_host.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/steps/script.h"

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

// The plug-in's record of event lines, at least `lines` lines of it.
std::string recordOf(std::int64_t lines) {
  simulation::SimulatedHost::instance().reset();
  const std::vector<std::int32_t> parameters{0, 150, 2, 1};
  const ScriptLine line = simulation::scriptLine(101, "Hello,\ntraveller \"x\"", parameters);
  std::string record;
  formatRecord(line, record);
  const auto linesPerRecord = std::count(record.begin(), record.end(), '\n');
  for (std::int64_t i = linesPerRecord; i < lines; i += linesPerRecord) formatRecord(line, record);
  simulation::SimulatedHost::instance().reset();
  return record;
}

// What one reading cost in the child process that made it.
struct Cost {
  double cpuSeconds = -1;
  long pageFaults = 0;
};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Calls read() in a child process forked for it; its cost there, or a
// negative time when the child failed.
template <typename Read>
Cost inChild(Read read) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const long faultsBefore = pageFaults();
    const double start = cpuSeconds();
    read();
    const Cost cost{cpuSeconds() - start, pageFaults() - faultsBefore};
    const bool written = write(pipeEnds[1], &cost, sizeof cost) == sizeof cost;
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  Cost cost;
  if (child < 0 || ::read(pipeEnds[0], &cost, sizeof cost) != sizeof cost) cost = {};
  close(pipeEnds[0]);
  int status = 0;
  if (child > 0 && (waitpid(child, &status, 0) != child || status != 0)) cost = {};
  return cost;
}

// Calls read() here; its cost.
template <typename Read>
Cost inProcess(Read read) {
  const long faultsBefore = pageFaults();
  const double start = cpuSeconds();
  read();
  return {cpuSeconds() - start, pageFaults() - faultsBefore};
}

// Where a reading runs: the range's second argument.
enum Where : std::int64_t { kInProcess, kFresh };

// Times read() in each iteration where the benchmark says and reports the
// cost per line.
template <typename Read>
void measure(benchmark::State& state, std::int64_t lines, Read read) {
  const bool fresh = state.range(1) == kFresh;
  // The memory the timed readings in this process reuse.
  if (!fresh) read();
  double seconds = 0;
  long faults = 0;
  for (auto _ : state) {
    const Cost cost = fresh ? inChild(read) : inProcess(read);
    if (cost.cpuSeconds < 0) {
      state.SkipWithError("the child process that reads failed");
      return;
    }
    state.SetIterationTime(cost.cpuSeconds);
    seconds += cost.cpuSeconds;
    faults += cost.pageFaults;
  }
  const auto perLine = [&](double total) {
    return total / static_cast<double>(state.iterations()) / static_cast<double>(lines);
  };
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["ns_per_line"] = perLine(seconds * 1e9);
  state.counters["faults_per_line"] = perLine(static_cast<double>(faults));
}

void readScript(benchmark::State& state) {
  const std::string script = scriptOf(state.range(0));
  measure(state, state.range(0), [&] {
    harness::EventScript read = harness::parseEventScript(script, "bench.events");
    benchmark::DoNotOptimize(read.steps.data());
  });
}
BENCHMARK(readScript)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {kInProcess, kFresh}})
    ->ArgNames({"lines", "fresh"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void readRecord(benchmark::State& state) {
  const std::string record = recordOf(state.range(0));
  const auto lines = static_cast<std::int64_t>(std::count(record.begin(), record.end(), '\n'));
  measure(state, lines, [&] {
    harness::ScriptFromRecord read = harness::scriptFromRecord(record, "bench.txt");
    benchmark::DoNotOptimize(read.script.data());
  });
}
BENCHMARK(readRecord)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {kInProcess, kFresh}})
    ->ArgNames({"lines", "fresh"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process, so that readings in it reuse it at
  // every size (see the top of the file).
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
