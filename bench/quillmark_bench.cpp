// What Quillmark costs the host, measured side by side with baselines in one
// run: the callbacks called through pointers resolved from the loaded module,
// against a module of empty exports called the same way, and the recorder
// against a plain operator<< recorder and against fwrite of formatted bytes.
// Prints a table of ratios and which targets they meet; the figures never
// decide the exit status. With --check it runs no timing and checks instead
// that the benchmarks measure what they claim, exiting non-zero if not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "bench/cases.h"
#include "bench/check.h"
#include "bench/collecting_reporter.h"
#include "bench/table.h"
#include "host/record_path.h"
#include "simulation/temp_directory.h"

int main(int argc, char** argv) {
  using namespace quillmark::bench;
  try {
    if (argc == 2 && std::string_view(argv[1]) == "--check") return runChecks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    quillmark::simulation::TempDirectory folder;
    std::filesystem::create_directory(quillmark::kRecordFolder);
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
