// --check: no timing; the benchmarks measure what they claim.
#include "bench/check.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <vector>

#include "bench/cases.h"
#include "bench/plain_recorders.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "host/host_string.h"
#include "host/record_path.h"
#include "simulation/counting_allocator.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"

namespace quillmark::bench {
namespace {

using simulation::allocationCount;
using simulation::SimulatedHost;

// Every expect that fails adds one; this count decides the exit status.
int failures = 0;

void expect(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) ++failures;
}

// Both the parameters pointer and the values read through it are compared, so values changed in
// place are caught as well.
bool sameLine(const ScriptLine& a, const ScriptLine& b) {
  return a.code == b.code && a.stringParameter == b.stringParameter &&
         a.parameterCount == b.parameterCount && a.parameters == b.parameters &&
         simulation::parameterValues(a.parameters, a.parameterCount) ==
             simulation::parameterValues(b.parameters, b.parameterCount);
}

}  // namespace

int runChecks() {
  simulation::TempDirectory folder;
  std::filesystem::create_directory(kRecordFolder);
  const Modules m;
  SimulatedHost& host = SimulatedHost::instance();
  host.reset();
  // The host is reset and the plug-in settled, so the checks start from an empty call log and an
  // idle plug-in.
  m.settle();

  const Comment add = comment("quillmark_add_param", 2, 1.0, 1.0);
  std::uint64_t before = allocationCount();
  m.onComment(add.rawText.c_str(), &add.data);
  // An add_param has to allocate. Without this check the zero-allocation checks below would also
  // pass if the count never saw the plug-in's allocations.
  expect(allocationCount() > before, "the allocation count sees the plug-in's allocations");
  m.settle();

  ScriptLine line = overwrittenLine();
  const ScriptLine original = line;
  const Comment unknowns[] = {comment("Note"), comment("quillmark_note"),
                              comment("quillmark_add_params")};
  bool answers = true;
  before = allocationCount();
  for (int i = 0; i < 1000; ++i) {
    // The call comes before && so it is made every round, even after one answer was false.
    answers = m.onEventCommand(&line) && answers;
    for (const Comment& c : unknowns) answers = m.onComment(c.rawText.c_str(), &c.data) && answers;
  }
  expect(allocationCount() == before, "idle lines and unknown comments allocate nothing");
  expect(answers, "idle lines and unknown comments are answered true");
  // An empty call log means the idle line made no call into the host.
  expect(sameLine(line, original) && host.calls().empty(), "an idle line is left alone");

  armAndOverwrite(m, armingComments(), line);
  expect(
      readHostString(line.stringParameter) == kText32 &&
          simulation::parameterValues(line.parameters, 8) ==
              std::vector<std::int32_t>(std::begin(kOverwriteValues), std::end(kOverwriteValues)),
      "the armed overwrite writes the string and all eight values");
  before = allocationCount();
  m.onEventCommand(&line);
  // The overwrite itself made two host calls. The next line adds none and allocates nothing.
  expect(allocationCount() == before && host.calls().size() == 2,
         "the overwrite disarms itself: the next line is idle");

  const std::vector<ScriptLine> lines = recordedLines();
  const std::vector<std::string> records = formattedRecords(lines);
  std::string expected;
  // The expected file is three full rounds of the records, in order.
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
  // The file is read after the block, once the state writing it has been destroyed.
  expect(simulation::readFileBytes(kRecordFilePath) == expected,
         "recordLine writes the formatted records");
  {
    // Each writer truncates the same path, so each comparison sees only that writer's bytes.
    StreamRecorder recorder;
    for (int round = 0; round < 3; ++round) {
      for (const ScriptLine& l : lines) recorder.record(l);
    }
  }
  expect(simulation::readFileBytes(kRecordFilePath) == expected,
         "the operator<< recorder writes the same bytes");
  {
    FormattedWriter writer;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& r : records) writer.write(r);
    }
  }
  expect(simulation::readFileBytes(kRecordFilePath) == expected,
         "the fwrite writer writes the same bytes");

  std::printf("%d failed\n", failures);
  // Any failure gives exit status 1.
  return failures == 0 ? 0 : 1;
}

}  // namespace quillmark::bench
