// The table of figures, ratios and targets.
#include "bench/table.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "bench/cases.h"
#include "simulation/simulated_host.h"

namespace quillmark::bench {
namespace {

using simulation::SimulatedHost;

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
  const AllocationTally& t = allocationTally(name);
  char text[96];
  std::snprintf(text, sizeof text, "%llu heap allocations in %llu calls",
                static_cast<unsigned long long>(t.allocations),
                static_cast<unsigned long long>(t.calls));
  return text;
}

}  // namespace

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
      target(row, *time / *emptyComment <= 3.0 && allocationTally(c.benchmark).allocations == 0 &&
                      allocationTally(c.benchmark).calls > 0);
    }
    calls.push_back(row);
  }
  if (const auto armed = cpu(f, "armed_overwrite"); armed && emptyEvent && emptyComment) {
    calls.push_back({"10 comments arming an overwrite + the line", *armed, "11 empty calls",
                     10 * *emptyComment + *emptyEvent, "", true,
                     allocationNote("armed_overwrite") + " (simulated host's included)"});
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
    SimulatedHost::instance().reset();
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

}  // namespace quillmark::bench
