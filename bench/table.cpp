// The table of figures, ratios and targets: first worked out from the
// figures, then printed.
#include "bench/table.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/cases.h"
#include "simulation/simulated_host.h"

namespace quillmark::bench {
namespace {

using simulation::SimulatedHost;

// A bound a ratio is held to; its text and its check both come from it.
struct Target {
  enum class Bound { atMost, atLeast };
  Bound bound;
  double limit;
  bool noAllocation = false;  // also met only when the timed loops allocated nothing

  // Builds the text from limit's shortest to_chars form, so 1.3 reads "<= 1.3" and the
  // unknown-comment target reads "<= 3, no allocation".
  std::string text() const {
    char limitText[32];
    const auto end = std::to_chars(limitText, limitText + sizeof limitText, limit).ptr;
    return std::string(bound == Bound::atMost ? "<= " : ">= ") + std::string(limitText, end) +
           (noAllocation ? ", no allocation" : "");
  }

  // The bound is inclusive on its side of limit. With noAllocation, the tally must also show at
  // least one call and no allocations, so a benchmark whose tally counted no calls does not meet
  // the target.
  bool metBy(double ratio, const AllocationTally& tally) const {
    const bool withinLimit = bound == Bound::atMost ? ratio <= limit : ratio >= limit;
    return withinLimit && (!noAllocation || (tally.allocations == 0 && tally.calls > 0));
  }
};

// Idle onEventCommand may take at most 1.3 times an empty call. An unknown comment name may take
// at most 3 times, and only if its timed loops allocated nothing.
constexpr Target kIdleLineTarget{Target::Bound::atMost, 1.3};
constexpr Target kUnknownCommentTarget{Target::Bound::atMost, 3.0, true};

// recordLine first, then the writers set against it; a target holds the ratio
// of the writer's time to recordLine's.
struct Writer {
  const char* name;
  const char* benchmark;
  std::optional<Target> target;
};
// recordLine must stay first, because workOutRecording divides every writer's time by the front
// row's. For example, an ostream at 300 ns against recordLine at 90 ns gives 3.33, which meets ">=
// 3".
const Writer kWriters[] = {
    {"recordLine", "record_recordLine", std::nullopt},
    {"std::ofstream, operator<< per field", "record_ostream", Target{Target::Bound::atLeast, 3.0}},
    {"fwrite of formatted bytes (limit)", "record_fwrite", Target{Target::Bound::atLeast, 0.7}},
};

// One timed call set beside its baseline. met stays true for rows without a target, so they never
// add to the missed list.
struct CallRow {
  std::string figure;
  double nanoseconds;
  std::string baseline;
  double baselineNanoseconds;
  std::optional<Target> target;
  bool met;
  std::string note;

  // For example, 13 ns against an empty call of 10 ns gives 1.3, which still meets "<= 1.3".
  double ratio() const { return nanoseconds / baselineNanoseconds; }
};

struct WriterRow {
  const Writer* writer;
  double nanoseconds;
  double recordLineIsAsFast;  // the writer's time / recordLine's
  bool met;
};

struct Recording {
  double bytesPerLine;
  std::vector<WriterRow> writers;
};

struct Table {
  std::vector<CallRow> calls;
  std::optional<Recording> recording;  // absent when a writer did not run
  std::vector<std::string> notRun;
  std::vector<std::string> missed;  // each target missed, named
};

// Reads the member chosen by which, such as &Figures::cpuNanoseconds, from the benchmark of that
// name. It returns nullopt when the benchmark is absent, and callers list that as not run.
std::optional<double> figure(const std::map<std::string, Figures>& f, const std::string& name,
                             double Figures::*which) {
  const auto it = f.find(name);
  if (it == f.end()) return std::nullopt;
  return it->second.*which;
}

// The tally is looked up by benchmark name, not by the figure's printed text.
std::string allocationNote(const std::string& name) {
  const AllocationTally& t = allocationTally(name);
  char text[96];
  std::snprintf(text, sizeof text, "%llu heap allocations in %llu calls",
                static_cast<unsigned long long>(t.allocations),
                static_cast<unsigned long long>(t.calls));
  return text;
}

// A call against a baseline; without a target it is a figure to read, not a check.
void addCall(Table& table, std::string figure, double nanoseconds, std::string baseline,
             double baselineNanoseconds, const std::string& benchmark,
             std::optional<Target> target = std::nullopt, std::string noteSuffix = "") {
  // met starts true and is only overwritten when a target exists.
  CallRow row{.figure = std::move(figure),
              .nanoseconds = nanoseconds,
              .baseline = std::move(baseline),
              .baselineNanoseconds = baselineNanoseconds,
              .target = target,
              .met = true,
              .note = allocationNote(benchmark) + noteSuffix};
  if (target) {
    // A miss is named with its target, for example "onEventCommand, idle (<= 1.3)".
    row.met = target->metBy(row.ratio(), allocationTally(benchmark));
    if (!row.met) table.missed.push_back(row.figure + " (" + target->text() + ")");
  }
  table.calls.push_back(std::move(row));
}

// Each writer needs a wall-time figure. A single missing one drops the whole recording section,
// because every ratio needs recordLine's time.
std::optional<Recording> workOutRecording(const std::map<std::string, Figures>& f,
                                          std::vector<std::string>& missed) {
  Recording recording{};
  for (const Writer& w : kWriters) {
    const auto ns = figure(f, w.benchmark, &Figures::realNanoseconds);
    if (!ns) return std::nullopt;
    // The ratio is left at 0 until recordLine's time, the front row, is known.
    recording.writers.push_back({&w, *ns, 0.0, true});
  }
  const double recordLineNs = recording.writers.front().nanoseconds;
  for (WriterRow& row : recording.writers) {
    row.recordLineIsAsFast = row.nanoseconds / recordLineNs;
    const std::optional<Target>& target = row.writer->target;
    // Writers are checked against an empty tally, since no writer target sets noAllocation.
    // recordLine's own row has no target, so it stays met with ratio 1.
    row.met = !target || target->metBy(row.recordLineIsAsFast, AllocationTally{});
    if (!row.met) {
      missed.push_back(std::string("recordLine against ") + row.writer->name + " (" +
                       target->text() + ")");
    }
  }
  // Bytes per line is the total size of the formatted records over their count, with the simulated
  // host reset first.
  SimulatedHost::instance().reset();
  const std::vector<std::string> records = formattedRecords(recordedLines());
  std::size_t bytes = 0;
  for (const std::string& r : records) bytes += r.size();
  recording.bytesPerLine = static_cast<double>(bytes) / static_cast<double>(records.size());
  return recording;
}

Table workOutTable(const std::map<std::string, Figures>& f) {
  Table table;
  // Call rows compare CPU time, while the writers compare wall time (realNanoseconds).
  const auto cpu = [&](const std::string& name) {
    return figure(f, name, &Figures::cpuNanoseconds);
  };
  const auto emptyEvent = cpu("empty_event_command");
  const auto emptyComment = cpu("empty_comment");
  // A row needs both its own figure and its baseline's; lacking either, the row is only named
  // under notRun.
  if (const auto idle = cpu("idle_event_command"); idle && emptyEvent) {
    addCall(table, "onEventCommand, idle", *idle, "empty call", *emptyEvent, "idle_event_command",
            kIdleLineTarget);
  } else {
    table.notRun.push_back("onEventCommand, idle");
  }
  for (const CommentCase& c : commentCases()) {
    const std::string name(c.comment.data.commandName);
    // For example, an unknown case named "foo" with clearEvery 4 reads: onComment, unknown "foo"
    // (+1/4 clear).
    std::string figure =
        "onComment, " + (c.unknown ? "unknown \"" + name + "\"" : name) +
        (c.clearEvery > 0 ? " (+1/" + std::to_string(c.clearEvery) + " clear)" : "");
    const auto time = cpu(c.benchmark);
    if (!time || !emptyComment) {
      table.notRun.push_back(std::move(figure));
      continue;
    }
    addCall(table, std::move(figure), *time, "empty call", *emptyComment, c.benchmark,
            c.unknown ? std::optional(kUnknownCommentTarget) : std::nullopt);
  }
  if (const auto armed = cpu("armed_overwrite"); armed && emptyEvent && emptyComment) {
    // The baseline sums eleven empty calls. For example, a 2 ns empty comment and a 3 ns empty
    // event give 10*2+3 = 23 ns.
    addCall(table, "10 comments arming an overwrite + the line", *armed, "11 empty calls",
            10 * *emptyComment + *emptyEvent, "armed_overwrite", std::nullopt,
            " (simulated host's included)");
  } else {
    table.notRun.push_back("armed overwrite");
  }
  // Writer misses are appended after the call misses, so the outcome lists them in that order.
  table.recording = workOutRecording(f, table.missed);
  if (!table.recording) table.notRun.push_back("recording");
  return table;
}

// Rows without a target print an empty verdict rather than yes or NO.
const char* metText(const std::optional<Target>& target, bool met) {
  if (!target) return "";
  return met ? "yes" : "NO";
}

void printCalls(const std::vector<CallRow>& calls) {
  std::printf(
      "\nCalls from the host through pointers to the loaded modules' exports: CPU time\n"
      "per call, median of the repetitions; ratio = figure / baseline\n");
  // The header's widths match the row format below, so the columns line up.
  std::printf("%-52s %10s  %-16s %10s %7s  %-20s %s\n", "figure", "ns", "baseline", "ns", "ratio",
              "target", "met");
  for (const CallRow& row : calls) {
    std::printf("%-52s %10.2f  %-16s %10.2f %7.2f  %-20s %s\n", row.figure.c_str(), row.nanoseconds,
                row.baseline.c_str(), row.baselineNanoseconds, row.ratio(),
                row.target ? row.target->text().c_str() : "", metText(row.target, row.met));
    // A second line under each row shows the allocation note, aligned under the figure column.
    std::printf("%-52s %s\n", "", row.note.c_str());
  }
}

void printRecording(const Recording& recording) {
  std::printf(
      "\nRecording into a real file: wall time per line, median of the repetitions, %.1f bytes\n"
      "per line on average; recordLine is N times as fast = the writer's time / recordLine's\n",
      recording.bytesPerLine);
  std::printf("%-36s %10s %14s %10s %14s  %-10s %s\n", "writer", "ns/line", "lines/s", "MB/s",
              "recordLine is", "target", "met");
  for (const WriterRow& row : recording.writers) {
    const std::optional<Target>& target = row.writer->target;
    // The ratio cell stays empty for recordLine itself, which has no target.
    char ratio[32] = "";
    if (target) std::snprintf(ratio, sizeof ratio, "%.2fx as fast", row.recordLineIsAsFast);
    // lines/s is 1e9/ns. MB/s is bytes per line * 1e3 / ns, so 50 bytes in 100 ns gives 500 MB/s.
    std::printf("%-36s %10.1f %14.0f %10.1f %14s  %-10s %s\n", row.writer->name, row.nanoseconds,
                1e9 / row.nanoseconds, recording.bytesPerLine * 1e3 / row.nanoseconds, ratio,
                target ? target->text().c_str() : "", metText(target, row.met));
  }
}

void printOutcome(const Table& table) {
  std::printf("\n");
  for (const std::string& name : table.notRun) std::printf("not run: %s\n", name.c_str());
  if (table.missed.empty()) {
    // When anything was not run, success is claimed only for what ran.
    std::printf(table.notRun.empty() ? "All targets met.\n" : "All targets of what ran met.\n");
  } else {
    for (const std::string& name : table.missed) std::printf("TARGET MISSED: %s\n", name.c_str());
  }
}

}  // namespace

// The whole table is worked out before printing, so the outcome covers every section. The
// recording section is skipped when it could not be worked out.
void printTable(const std::map<std::string, Figures>& figures) {
  const Table table = workOutTable(figures);
  printCalls(table.calls);
  if (table.recording) printRecording(*table.recording);
  printOutcome(table);
}

}  // namespace quillmark::bench
