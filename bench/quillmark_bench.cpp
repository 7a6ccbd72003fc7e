// What Quillmark costs the host, measured side by side with baselines in one
// run: the callbacks called through pointers resolved from the loaded module,
// against a module of empty exports called the same way, and the recorder
// against a plain operator<< recorder and against fwrite of formatted bytes.
// Prints a table of ratios and which targets they meet; the figures never
// decide the exit status. With --check it runs no timing and checks instead
// that the benchmarks measure what they claim, exiting non-zero if not.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/collecting_reporter.h"
#include "bench/plain_recorders.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "host/host_string.h"
#include "support/fake_host.h"
#include "support/host_records.h"
#include "support/loaded_module.h"
#include "support/plugin_exports.h"
#include "support/temp_directory.h"

namespace quillmark::bench {
namespace {

using testing::FakeHost;

using OnComment = bool (*)(const char*, const CommentData*);
using OnEventCommand = bool (*)(ScriptLine*);
using OnInitTitleScreen = void (*)();

template <typename T>
T requireExport(const testing::LoadedModule& module, const char* name) {
  const T function = module.function<T>(name);
  if (function == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  return function;
}

std::string baselinePath() {
  return (std::filesystem::path(testing::pluginPathBesideExecutable()).parent_path() /
          "quillmark_bench_baseline.so")
      .string();
}

// The plug-in and the baseline, each loaded as a host loads a plug-in.
struct Modules {
  testing::LoadedModule plugin{testing::pluginPathBesideExecutable()};
  testing::LoadedModule baseline{baselinePath()};
  testing::PluginExports exports = testing::requirePluginExports(plugin);
  OnComment onComment = exports.onComment;
  OnEventCommand onEventCommand = exports.onEventCommand;
  OnInitTitleScreen onInitTitleScreen = exports.onInitTitleScreen;
  OnComment emptyComment = requireExport<OnComment>(baseline, "emptyComment");
  OnEventCommand emptyEventCommand = requireExport<OnEventCommand>(baseline, "emptyEventCommand");

  // Back to idle: nothing armed, nothing pending, not recording.
  void settle() const {
    const CommentData clear = testing::commentData("quillmark_clear_params");
    onInitTitleScreen();
    onComment("", &clear);
  }
};

// A comment line as the host hands it over.
struct Comment {
  std::string rawText;
  CommentData data;
};

Comment comment(std::string_view name, std::int32_t count = 0, double first = 0.0,
                double second = 0.0) {
  return {std::string(name), testing::commentData(name, count, first, second)};
}

constexpr std::string_view kText32 = "0123456789abcdefghijklmnopqrstuv";
static_assert(kText32.size() == 32);

// "quillmark_append_string" finds its argument at offset 25 of the raw text.
Comment appendString32() {
  Comment c = comment("quillmark_append_string");
  c.rawText = "quillmark_append_string: " + std::string(kText32);
  return c;
}

constexpr std::int32_t kOverwriteValues[8] = {-1, 100, 20000, INT32_MIN, INT32_MAX, 7, 42, 123456};

// The comment lines of a script that arms an overwrite of a line with eight
// numeric parameters and a 32-byte string.
std::vector<Comment> armingComments() {
  std::vector<Comment> comments{appendString32()};
  for (int i = 0; i < 8; ++i) {
    comments.push_back(comment("quillmark_add_param", 2, i + 1, kOverwriteValues[i]));
  }
  comments.push_back(comment("quillmark_overwrite_next"));
  return comments;
}

ScriptLine overwrittenLine() {
  return testing::scriptLine(101, "an original string of 32 bytes!!", {0, 0, 0, 0, 0, 0, 0, 0});
}

void armAndOverwrite(const Modules& m, const std::vector<Comment>& comments, ScriptLine& line) {
  for (const Comment& c : comments) {
    benchmark::DoNotOptimize(m.onComment(c.rawText.c_str(), &c.data));
  }
  benchmark::DoNotOptimize(m.onEventCommand(&line));
}

// The lines the recording benchmarks write, in turn.
std::vector<ScriptLine> recordedLines() {
  return {
      testing::scriptLine(101, kText32, {0, 1, -1, 1000, 123456, INT32_MIN, INT32_MAX, 42}),
      testing::scriptLine(111, "", {0, 5, 1, 0, 0}),
      testing::scriptLine(401, "Hello, this is a line of text.", {}),
      testing::scriptLine(0, "", {}),
  };
}

std::vector<std::string> formattedRecords(const std::vector<ScriptLine>& lines) {
  std::vector<std::string> records;
  for (const ScriptLine& line : lines) {
    records.emplace_back();
    formatRecord(line, records.back());
  }
  return records;
}

// The recording benchmarks start the file afresh at this size, so that a long
// run does not fill the disk.
constexpr std::size_t kFileRestartBytes = std::size_t{64} << 20;

// Operator new calls seen during each benchmark's timed loops, over all its runs.
struct AllocationTally {
  std::uint64_t calls = 0;
  std::uint64_t allocations = 0;
};
std::map<std::string, AllocationTally> tallies;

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

// One comment command per call; growing commands get a clear_params every
// eighth call so that each call measures one command, not an ever-longer queue.
struct CommentCase {
  const char* benchmark;
  Comment comment;
  int clearEvery;
  bool unknown = false;
};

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
  benchmark::RegisterBenchmark("empty_event_command", [&m](benchmark::State& state) {
    ScriptLine line = overwrittenLine();
    CountAllocations count("empty_event_command", state);
    for (auto _ : state) benchmark::DoNotOptimize(m.emptyEventCommand(&line));
  });
  benchmark::RegisterBenchmark("idle_event_command", [&m](benchmark::State& state) {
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
    benchmark::RegisterBenchmark(c.benchmark, [&m, c](benchmark::State& state) {
      m.settle();
      const Comment clear = comment("quillmark_clear_params");
      const char* rawText = c.comment.rawText.c_str();
      {
        CountAllocations count(c.benchmark, state);
        if (c.clearEvery == 0) {
          for (auto _ : state) benchmark::DoNotOptimize(m.onComment(rawText, &c.comment.data));
        } else {
          int sinceClear = 0;
          for (auto _ : state) {
            benchmark::DoNotOptimize(m.onComment(rawText, &c.comment.data));
            if (++sinceClear == c.clearEvery) {
              m.onComment("", &clear.data);
              sinceClear = 0;
            }
          }
        }
      }
      m.settle();
    });
  }
  benchmark::RegisterBenchmark("armed_overwrite", [&m](benchmark::State& state) {
    m.settle();
    FakeHost& host = FakeHost::instance();
    host.reset();
    const std::vector<Comment> comments = armingComments();
    ScriptLine line = overwrittenLine();
    // Each overwrite leaves a new string in the fake host's arena and a call in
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
          line = overwrittenLine();
          sinceReset = 0;
          state.ResumeTiming();
        }
      }
    }
    m.settle();
  });
}

// Off the clock, so that no writer pays for truncating a full file.
void removeRecordFile() {
  std::filesystem::remove(kRecordFilePath);
}

// Runs write(i) for line i of the cycle. The file is started afresh off the
// clock by restart(), which answers how many bytes it wrote itself: at the
// start and whenever the file reaches kFileRestartBytes.
template <typename Write, typename Restart>
void recordingLoop(benchmark::State& state, const std::vector<std::string>& records, Write&& write,
                   Restart&& restart) {
  std::size_t inFile = restart();
  std::size_t written = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    write(next);
    inFile += records[next].size();
    written += records[next].size();
    next = next + 1 == records.size() ? 0 : next + 1;
    if (inFile >= kFileRestartBytes) {
      state.PauseTiming();
      inFile = restart();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}

void registerRecordingBenchmarks() {
  benchmark::RegisterBenchmark("record_recordLine", [](benchmark::State& state) {
    FakeHost::instance().reset();
    const std::vector<ScriptLine> lines = recordedLines();
    const std::vector<std::string> records = formattedRecords(lines);
    std::optional<PluginState> plugin;
    // recordLine opens the file at its first record: that record is written
    // off the clock, as the other writers open theirs off the clock.
    auto restart = [&] {
      plugin.reset();
      removeRecordFile();
      plugin.emplace();
      plugin->recording = true;
      recordLine(*plugin, lines[0]);
      return records[0].size();
    };
    recordingLoop(
        state, records, [&](std::size_t i) { recordLine(*plugin, lines[i]); }, restart);
  })->UseRealTime();
  benchmark::RegisterBenchmark("record_ostream", [](benchmark::State& state) {
    FakeHost::instance().reset();
    const std::vector<ScriptLine> lines = recordedLines();
    const std::vector<std::string> records = formattedRecords(lines);
    std::optional<StreamRecorder> recorder;
    auto restart = [&] {
      recorder.reset();
      removeRecordFile();
      recorder.emplace();
      return std::size_t{0};
    };
    recordingLoop(
        state, records, [&](std::size_t i) { recorder->record(lines[i]); }, restart);
  })->UseRealTime();
  benchmark::RegisterBenchmark("record_fwrite", [](benchmark::State& state) {
    FakeHost::instance().reset();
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

// ---- The table ----

struct Row {
  std::string figure;
  double nanoseconds;
  std::string baseline;
  double baselineNanoseconds;
  std::string target;  // empty: no target
  bool met;
  std::string note;
};

std::optional<double> cpu(const std::map<std::string, Figures>& f, const std::string& name) {
  const auto it = f.find(name);
  if (it == f.end()) return std::nullopt;
  return it->second.cpuNanoseconds;
}

std::optional<double> real(const std::map<std::string, Figures>& f, const std::string& name) {
  const auto it = f.find(name);
  if (it == f.end()) return std::nullopt;
  return it->second.realNanoseconds;
}

std::string allocationNote(const std::string& name) {
  const AllocationTally& t = tallies[name];
  char text[96];
  std::snprintf(text, sizeof text, "%llu heap allocations in %llu calls",
                static_cast<unsigned long long>(t.allocations),
                static_cast<unsigned long long>(t.calls));
  return text;
}

void printTable(const std::map<std::string, Figures>& f) {
  std::vector<Row> calls;
  std::vector<std::string> missed;
  std::vector<std::string> notRun;
  auto target = [&](Row& row, bool met) {
    row.met = met;
    if (!met) missed.push_back(row.figure + " (" + row.target + ")");
  };

  const auto emptyEvent = cpu(f, "empty_event_command");
  const auto emptyComment = cpu(f, "empty_comment");
  if (const auto idle = cpu(f, "idle_event_command"); idle && emptyEvent) {
    Row row{"onEventCommand, idle",
            *idle,
            "empty call",
            *emptyEvent,
            "<= 1.3",
            false,
            allocationNote("idle_event_command")};
    target(row, *idle / *emptyEvent <= 1.3);
    calls.push_back(row);
  } else {
    notRun.push_back("onEventCommand, idle");
  }
  for (const CommentCase& c : commentCases()) {
    const auto time = cpu(f, c.benchmark);
    const std::string name(c.comment.data.commandName);
    const std::string figure =
        "onComment, " + (c.unknown ? "unknown \"" + name + "\"" : name) +
        (c.clearEvery > 0 ? " (+1/" + std::to_string(c.clearEvery) + " clear)" : "");
    if (!time || !emptyComment) {
      notRun.push_back(figure);
      continue;
    }
    Row row{figure, *time, "empty call", *emptyComment, "", true, allocationNote(c.benchmark)};
    if (c.unknown) {
      row.target = "<= 3, no allocation";
      target(row, *time / *emptyComment <= 3.0 && tallies[c.benchmark].allocations == 0 &&
                      tallies[c.benchmark].calls > 0);
    }
    calls.push_back(row);
  }
  if (const auto armed = cpu(f, "armed_overwrite"); armed && emptyEvent && emptyComment) {
    calls.push_back({"10 comments arming an overwrite + the line", *armed, "11 empty calls",
                     10 * *emptyComment + *emptyEvent, "", true,
                     allocationNote("armed_overwrite") + " (fake host's included)"});
  } else {
    notRun.push_back("armed overwrite");
  }

  std::printf(
      "\nCalls from the host through pointers to the loaded modules' exports: CPU time\n"
      "per call, median of the repetitions; ratio = figure / baseline\n");
  std::printf("%-52s %10s  %-16s %10s %7s  %-20s %s\n", "figure", "ns", "baseline", "ns", "ratio",
              "target", "met");
  for (const Row& row : calls) {
    std::printf("%-52s %10.2f  %-16s %10.2f %7.2f  %-20s %s\n", row.figure.c_str(), row.nanoseconds,
                row.baseline.c_str(), row.baselineNanoseconds,
                row.nanoseconds / row.baselineNanoseconds, row.target.c_str(),
                row.target.empty() ? "" : (row.met ? "yes" : "NO"));
    std::printf("%-52s %s\n", "", row.note.c_str());
  }

  const auto recordLineNs = real(f, "record_recordLine");
  const auto streamNs = real(f, "record_ostream");
  const auto fwriteNs = real(f, "record_fwrite");
  if (recordLineNs && streamNs && fwriteNs) {
    FakeHost::instance().reset();
    const std::vector<std::string> records = formattedRecords(recordedLines());
    std::size_t bytes = 0;
    for (const std::string& r : records) bytes += r.size();
    const double bytesPerLine = static_cast<double>(bytes) / static_cast<double>(records.size());
    std::printf(
        "\nRecording into a real file: wall time per line, median of the repetitions, %.1f bytes\n"
        "per line on average; recordLine is N times as fast = the writer's time / recordLine's\n",
        bytesPerLine);
    std::printf("%-36s %10s %14s %10s %14s  %-10s %s\n", "writer", "ns/line", "lines/s", "MB/s",
                "recordLine is", "target", "met");
    struct Writer {
      const char* name;
      double ns;
      const char* target;
      double bound;
    };
    const Writer writers[] = {{"recordLine", *recordLineNs, "", 0},
                              {"std::ofstream, operator<< per field", *streamNs, ">= 3", 3.0},
                              {"fwrite of formatted bytes (limit)", *fwriteNs, ">= 0.7", 0.7}};
    for (const Writer& w : writers) {
      const double speed = w.ns / *recordLineNs;
      char ratio[32] = "";
      const char* met = "";
      if (w.bound > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2fx as fast", speed);
        met = speed >= w.bound ? "yes" : "NO";
        if (speed < w.bound) {
          missed.push_back(std::string("recordLine against ") + w.name + " (" + w.target + ")");
        }
      }
      std::printf("%-36s %10.1f %14.0f %10.1f %14s  %-10s %s\n", w.name, w.ns, 1e9 / w.ns,
                  bytesPerLine * 1e3 / w.ns, ratio, w.target, met);
    }
  } else {
    notRun.push_back("recording");
  }

  std::printf("\n");
  for (const std::string& name : notRun) std::printf("not run: %s\n", name.c_str());
  if (missed.empty()) {
    std::printf(notRun.empty() ? "All targets met.\n" : "All targets of what ran met.\n");
  } else {
    for (const std::string& name : missed) std::printf("TARGET MISSED: %s\n", name.c_str());
  }
}

// ---- --check: no timing; the benchmarks measure what they claim ----

int failures = 0;

void expect(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

bool sameLine(const ScriptLine& a, const ScriptLine& b) {
  return a.code == b.code && a.stringParameter == b.stringParameter &&
         a.parameterCount == b.parameterCount && a.parameters == b.parameters &&
         testing::parameterValues(a.parameters, a.parameterCount) ==
             testing::parameterValues(b.parameters, b.parameterCount);
}

int runChecks() {
  testing::TempDirectory folder;
  std::filesystem::create_directory("DynPlugins");
  const Modules m;
  FakeHost& host = FakeHost::instance();
  host.reset();
  m.settle();

  const Comment add = comment("quillmark_add_param", 2, 1.0, 1.0);
  std::uint64_t before = allocationCount();
  m.onComment(add.rawText.c_str(), &add.data);
  expect(allocationCount() > before, "the allocation count sees the plug-in's allocations");
  m.settle();

  ScriptLine line = overwrittenLine();
  const ScriptLine original = line;
  const Comment unknowns[] = {comment("Note"), comment("quillmark_note"),
                              comment("quillmark_add_params")};
  bool answers = true;
  before = allocationCount();
  for (int i = 0; i < 1000; ++i) {
    answers = m.onEventCommand(&line) && answers;
    for (const Comment& c : unknowns) answers = m.onComment(c.rawText.c_str(), &c.data) && answers;
  }
  expect(allocationCount() == before, "idle lines and unknown comments allocate nothing");
  expect(answers, "idle lines and unknown comments are answered true");
  expect(sameLine(line, original) && host.calls().empty(), "an idle line is left alone");

  armAndOverwrite(m, armingComments(), line);
  expect(
      readHostString(line.stringParameter) == kText32 &&
          testing::parameterValues(line.parameters, 8) ==
              std::vector<std::int32_t>(std::begin(kOverwriteValues), std::end(kOverwriteValues)),
      "the armed overwrite writes the string and all eight values");
  before = allocationCount();
  m.onEventCommand(&line);
  expect(allocationCount() == before && host.calls().size() == 2,
         "the overwrite disarms itself: the next line is idle");

  const std::vector<ScriptLine> lines = recordedLines();
  const std::vector<std::string> records = formattedRecords(lines);
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& r : records) expected += r;
  }
  {
    PluginState plugin;
    plugin.recording = true;
    recordLine(plugin, lines[0]);
    before = allocationCount();
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = round == 0 ? 1 : 0; i < lines.size(); ++i) recordLine(plugin, lines[i]);
    }
    expect(allocationCount() == before, "recordLine allocates nothing once the file is open");
  }
  expect(testing::readFileBytes(kRecordFilePath) == expected,
         "recordLine writes the formatted records");
  {
    StreamRecorder recorder;
    for (int round = 0; round < 3; ++round) {
      for (const ScriptLine& l : lines) recorder.record(l);
    }
  }
  expect(testing::readFileBytes(kRecordFilePath) == expected,
         "the operator<< recorder writes the same bytes");
  {
    FormattedWriter writer;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& r : records) writer.write(r);
    }
  }
  expect(testing::readFileBytes(kRecordFilePath) == expected,
         "the fwrite writer writes the same bytes");

  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quillmark::bench

int main(int argc, char** argv) {
  using namespace quillmark::bench;
  try {
    if (argc == 2 && std::string_view(argv[1]) == "--check") return runChecks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    quillmark::testing::TempDirectory folder;
    std::filesystem::create_directory("DynPlugins");
    const Modules modules;
    registerCallBenchmarks(modules);
    registerRecordingBenchmarks();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter.figures());
    benchmark::Shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmark_bench: %s\n", e.what());
    return 2;
  }
}
