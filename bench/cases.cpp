// The benchmark cases and their registration.
#include "bench/cases.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>

#include "bench/plain_recorders.h"
#include "engine/for_checks.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "host/record_path.h"
#include "simulation/counting_allocator.h"
#include "simulation/simulated_host.h"

namespace quillmark::bench {

using simulation::allocationCount;
using simulation::SimulatedHost;

// The baseline module is looked for in the folder of the plug-in's path: parent_path drops the
// plug-in's file name, and the baseline's name is joined on.
std::string baselinePath() {
  return (std::filesystem::path(simulation::pluginPathBesideExecutable()).parent_path() /
          "quillmark_bench_baseline.so")
      .string();
}

// The raw text is the name alone. The numbers travel only in the CommentData built from the same
// name.
Comment comment(std::string_view name, std::int32_t count, double first, double second) {
  return {std::string(name), simulation::commentData(name, count, first, second)};
}

namespace {

// "quillmark_append_string" finds its argument at offset 25 of the raw text.
Comment appendString32() {
  // The offset 25 is the 23 characters of the name plus ": ". The raw text is then replaced so
  // that the 32-byte text sits at that offset.
  Comment c = comment("quillmark_append_string");
  c.rawText = "quillmark_append_string: " + std::string(kText32);
  return c;
}

}  // namespace

// The string comes first, then eight add_param comments, then overwrite_next last. In each
// add_param the first number runs 1 to 8 and the second is kOverwriteValues at that index; i = 3,
// for example, gives 4 and INT32_MIN.
std::vector<Comment> armingComments() {
  std::vector<Comment> comments{appendString32()};
  for (int i = 0; i < 8; ++i) {
    comments.push_back(comment("quillmark_add_param", 2, i + 1, kOverwriteValues[i]));
  }
  comments.push_back(comment("quillmark_overwrite_next"));
  return comments;
}

// The line is given eight zero parameters and a 32-byte string, so the armed overwrite has all
// eight slots and a string to replace.
ScriptLine overwrittenLine() {
  return simulation::scriptLine(101, "an original string of 32 bytes!!", {0, 0, 0, 0, 0, 0, 0, 0});
}

// DoNotOptimize on each answer keeps the compiler from dropping calls whose results are unused.
void armAndOverwrite(const Modules& m, const std::vector<Comment>& comments, ScriptLine& line) {
  for (const Comment& c : comments) {
    benchmark::DoNotOptimize(m.onComment(c.rawText.c_str(), &c.data));
  }
  benchmark::DoNotOptimize(m.onEventCommand(&line));
}

// The lines cover both ends of the int32 range, an empty string, no parameters and code 0.
std::vector<ScriptLine> recordedLines() {
  return {
      simulation::scriptLine(101, kText32, {0, 1, -1, 1000, 123456, INT32_MIN, INT32_MAX, 42}),
      simulation::scriptLine(111, "", {0, 5, 1, 0, 0}),
      simulation::scriptLine(401, "Hello, this is a line of text.", {}),
      simulation::scriptLine(0, "", {}),
  };
}

// Each line is formatted into a fresh empty string, so records[i] is exactly the record of
// lines[i].
std::vector<std::string> formattedRecords(const std::vector<ScriptLine>& lines) {
  std::vector<std::string> records;
  for (const ScriptLine& line : lines) {
    records.emplace_back();
    formatRecord(line, records.back());
  }
  return records;
}

namespace {

// The recording benchmarks start the file afresh at this size, so that a long
// run does not fill the disk.
constexpr std::size_t kFileRestartBytes = std::size_t{64} << 20;

// Tallies are keyed by benchmark name and summed over every run of that benchmark. A std::map
// keeps each tally's address fixed, so a CountAllocations holding a reference stays valid while
// other names are added.
std::map<std::string, AllocationTally> tallies;

// Takes a reading when constructed and adds the iterations and the allocation difference when
// destroyed. It is built after each benchmark's setup, so only the timed loop and whatever shares
// its scope are counted.
class CountAllocations {
 public:
  CountAllocations(const std::string& name, const benchmark::State& state)
      : tally_(tallies[name]), state_(state), before_(allocationCount()) {}
  ~CountAllocations() {
    tally_.calls += static_cast<std::uint64_t>(state_.iterations());
    tally_.allocations += allocationCount() - before_;
  }

 private:
  AllocationTally& tally_;
  const benchmark::State& state_;
  std::uint64_t before_;
};

}  // namespace

// operator[] inserts a zero tally for a name not yet seen, so a benchmark that never ran reads 0
// calls and 0 allocations.
const AllocationTally& allocationTally(const std::string& benchmark) {
  return tallies[benchmark];
}

// The three commands that queue data are cleared every eight calls; 0 means never cleared. The
// three unknown names are a plain word, a prefixed name and a near-miss with a trailing "s".
std::vector<CommentCase> commentCases() {
  return {
      {"comment_unknown_plain", comment("Note"), 0, true},
      {"comment_unknown_prefixed", comment("quillmark_note"), 0, true},
      {"comment_unknown_typo", comment("quillmark_add_params"), 0, true},
      {"comment_append_string", appendString32(), 8},
      {"comment_append_number", comment("quillmark_append_number", 1, 12345.0), 8},
      {"comment_add_param", comment("quillmark_add_param", 2, 3.0, 77.0), 8},
      {"comment_set_index", comment("quillmark_set_index", 1, 3.0), 0},
      {"comment_clear_params", comment("quillmark_clear_params"), 0},
      {"comment_start_record", comment("quillmark_start_record"), 0},
      {"comment_stop_record", comment("quillmark_stop_record"), 0},
      {"comment_overwrite_next", comment("quillmark_overwrite_next"), 0},
  };
}

void registerCallBenchmarks(const Modules& m) {
  // The baseline has no state, so this benchmark skips the settle the plug-in benchmarks need.
  benchmark::RegisterBenchmark("empty_event_command", [&m](benchmark::State& state) {
    ScriptLine line = overwrittenLine();
    CountAllocations count("empty_event_command", state);
    for (auto _ : state) benchmark::DoNotOptimize(m.emptyEventCommand(&line));
  });
  benchmark::RegisterBenchmark("idle_event_command", [&m](benchmark::State& state) {
    // Settling first leaves the plug-in idle, so the line passes through unchanged and this
    // measures the idle path.
    m.settle();
    ScriptLine line = overwrittenLine();
    CountAllocations count("idle_event_command", state);
    for (auto _ : state) benchmark::DoNotOptimize(m.onEventCommand(&line));
  });
  benchmark::RegisterBenchmark("empty_comment", [&m](benchmark::State& state) {
    const Comment c = comment("Note");
    CountAllocations count("empty_comment", state);
    for (auto _ : state) benchmark::DoNotOptimize(m.emptyComment(c.rawText.c_str(), &c.data));
  });
  for (const CommentCase& c : commentCases()) {
    // c is captured by value because the vector from commentCases() is gone once registration
    // ends. m is captured by reference, hence the REQUIRES on registerCallBenchmarks.
    benchmark::RegisterBenchmark(c.benchmark, [&m, c](benchmark::State& state) {
      m.settle();
      const Comment clear = comment("quillmark_clear_params");
      // This points into the lambda's own copy of the comment, which lives as long as the
      // benchmark.
      const char* rawText = c.comment.rawText.c_str();
      {
        CountAllocations count(c.benchmark, state);
        if (c.clearEvery == 0) {
          for (auto _ : state) benchmark::DoNotOptimize(m.onComment(rawText, &c.comment.data));
        } else {
          int sinceClear = 0;
          for (auto _ : state) {
            benchmark::DoNotOptimize(m.onComment(rawText, &c.comment.data));
            // With clearEvery 8, the clear is sent after calls 8, 16, 24 and so on. It is inside
            // the counted scope, so its allocations go into this tally.
            if (++sinceClear == c.clearEvery) {
              m.onComment("", &clear.data);
              sinceClear = 0;
            }
          }
        }
      }
      // Cases such as start_record and overwrite_next leave the plug-in armed or recording.
      // Settling after the counted scope keeps that out of the next benchmark and off this tally.
      m.settle();
    });
  }
  benchmark::RegisterBenchmark("armed_overwrite", [&m](benchmark::State& state) {
    m.settle();
    SimulatedHost& host = SimulatedHost::instance();
    // The host is emptied before overwrittenLine() below, which needs room in it.
    host.reset();
    const std::vector<Comment> comments = armingComments();
    ScriptLine line = overwrittenLine();
    // Each overwrite leaves a new string in the simulated host's arena and a call in
    // its log; both are emptied now and then, off the clock.
    constexpr int kResetEvery = 1 << 16;
    int sinceReset = 0;
    {
      CountAllocations count("armed_overwrite", state);
      for (auto _ : state) {
        armAndOverwrite(m, comments, line);
        if (++sinceReset == kResetEvery) {
          state.PauseTiming();
          host.reset();
          // The reset empties the host that the line's string lives in, so the line is built again
          // there.
          line = overwrittenLine();
          sinceReset = 0;
          state.ResumeTiming();
        }
      }
    }
    m.settle();
  });
}

namespace {

// Off the clock, so that no writer pays for truncating a full file.
void removeRecordFile() {
  // Removing a file that does not exist is not an error, so the first restart of a run needs no
  // special case.
  std::filesystem::remove(kRecordFilePath);
}

// Runs write(i) for line i of the cycle. The file is started afresh off the
// clock by restart(), which answers how many bytes it wrote itself: at the
// start and whenever the file reaches kFileRestartBytes.
template <typename Write, typename Restart>
void recordingLoop(benchmark::State& state, const std::vector<std::string>& records, Write&& write,
                   Restart&& restart) {
  // The byte count starts at whatever restart wrote itself.
  std::size_t inFile = restart();
  std::size_t written = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    write(next);
    // The count assumes write(next) writes exactly records[next], which formattedRecords
    // guarantees for these lines.
    inFile += records[next].size();
    written += records[next].size();
    // With four records the order is 0, 1, 2, 3, 0, and so on.
    next = next + 1 == records.size() ? 0 : next + 1;
    // The size is checked after each write, so the file can pass the limit by at most one record
    // before it is restarted.
    if (inFile >= kFileRestartBytes) {
      state.PauseTiming();
      inFile = restart();
      state.ResumeTiming();
    }
  }
  // The byte total leaves out what restart wrote off the clock.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}

}  // namespace

void registerRecordingBenchmarks() {
  benchmark::RegisterBenchmark("record_recordLine", [](benchmark::State& state) {
    SimulatedHost::instance().reset();
    const std::vector<ScriptLine> lines = recordedLines();
    const std::vector<std::string> records = formattedRecords(lines);
    // The state is held in an optional so restart can destroy it and build a new one with its own
    // file.
    std::optional<PluginState> plugin;
    // recordLine opens the file at its first record: that record is written
    // off the clock, as the other writers open theirs off the clock.
    auto restart = [&] {
      // The old state is destroyed before its file is removed and before a new state opens the
      // path.
      plugin.reset();
      removeRecordFile();
      plugin.emplace();
      plugin->recording = true;
      // The cycle then begins again at lines[0]; restart's return value puts this first record
      // into the count.
      recordLine(*plugin, lines[0]);
      return records[0].size();
    };
    recordingLoop(
        state, records, [&](std::size_t i) { recordLine(*plugin, lines[i]); }, restart);
  })->UseRealTime();
  benchmark::RegisterBenchmark("record_ostream", [](benchmark::State& state) {
    SimulatedHost::instance().reset();
    const std::vector<ScriptLine> lines = recordedLines();
    const std::vector<std::string> records = formattedRecords(lines);
    std::optional<StreamRecorder> recorder;
    auto restart = [&] {
      recorder.reset();
      removeRecordFile();
      recorder.emplace();
      // These writers open their file in the constructor and have written nothing yet.
      return std::size_t{0};
    };
    recordingLoop(
        state, records, [&](std::size_t i) { recorder->record(lines[i]); }, restart);
  })->UseRealTime();
  benchmark::RegisterBenchmark("record_fwrite", [](benchmark::State& state) {
    SimulatedHost::instance().reset();
    // Only the formatted bytes are kept; this writer never sees a ScriptLine.
    const std::vector<std::string> records = formattedRecords(recordedLines());
    std::optional<FormattedWriter> writer;
    auto restart = [&] {
      writer.reset();
      removeRecordFile();
      writer.emplace();
      return std::size_t{0};
    };
    recordingLoop(
        state, records, [&](std::size_t i) { writer->write(records[i]); }, restart);
  })->UseRealTime();
}

}  // namespace quillmark::bench
