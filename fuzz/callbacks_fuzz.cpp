// Fuzz target: any sequence of callbacks a script can cause, with any comment
// record and any event command line the host may hand over within its contract
// (fuzz_input.h), run through the exports themselves on the module's state,
// which is built afresh for every input and torn down at its end as an unload
// does. After every call the checks in callback_checks.h run.
//
// The exports contain every failure, as they must. Under the sanitizers an
// allocation cannot fail quietly (a request the allocator refuses is a report
// of its own), so what a failure would abandon is not hidden here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "callback_checks.h"
#include "engine/plugin_state.h"
#include "fuzz_input.h"
#include "host/record_path.h"
#include "shell/exports.h"
#include "simulation/simulated_host.h"

namespace quillmark::fuzz {
namespace {

void run(Input& in) {
  simulation::SimulatedHost& host = simulation::SimulatedHost::instance();
  PluginState& state = moduleState();
  CallbackChecks checks(host);
  while (!in.empty()) {
    switch (nextOperation(in)) {
      case Operation::titleReset:
        onInitTitleScreen();
        checks.afterTitleReset(state);
        break;
      case Operation::comment: {
        const CommentLine comment(in);
        checks.beforeComment(state);
        const bool answer = onComment(comment.rawText(), &comment.data());
        checks.afterComment(state, comment.name(), answer);
        break;
      }
      case Operation::eventCommand: {
        const EventLine line(in, host);
        checks.beforeEventCommand(state, line);
        const bool answer = onEventCommand(line.line.get());
        checks.afterEventCommand(state, *line.line, answer);
        break;
      }
      case Operation::exit:
        onExit();
        checks.afterExit(state);
        break;
    }
  }
  // Unloaded and loaded again, so that the next input starts from the state at load.
  std::destroy_at(&state);
  checks.afterUnload();
  std::construct_at(&state);
}

}  // namespace
}  // namespace quillmark::fuzz

namespace {

// Each process records into a folder of its own, so that parallel runs (-fork,
// -jobs) never share a record file. Only the input runs there: libFuzzer reads
// and writes its files from the folder it was started in, except the crash
// artifact, which scripts/fuzz names with an absolute -artifact_prefix.
std::filesystem::path startFolder;
std::filesystem::path recordFolder;

void removeRecordFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(recordFolder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startFolder = std::filesystem::current_path();
  recordFolder =
      std::filesystem::temp_directory_path() / ("quillmark-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(recordFolder / quillmark::kRecordFolder);
  std::atexit(removeRecordFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::current_path(recordFolder);
  quillmark::simulation::SimulatedHost::instance().reset();
  std::filesystem::remove(quillmark::kRecordFilePath);
  quillmark::fuzz::Input in(data, size);
  quillmark::fuzz::run(in);
  std::filesystem::current_path(startFolder);
  return 0;
}
