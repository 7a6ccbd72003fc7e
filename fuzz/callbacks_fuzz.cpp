// Fuzz target: any sequence of callbacks a script can cause, with any comment
// record and any event command line the host may hand over within its contract
// (fuzz_input.h), run through the exports themselves on the module's state,
// which is built afresh for every input and torn down at its end, or when the
// input asks, as an unload does. Between callbacks the input changes the world
// (world.h): the record folder, the record path, the disk, the close, and which
// of the plug-in's allocations fail. After every call the checks in
// callback_checks.h run.
//
// Two targets are built from this file. The sanitizer target never refuses an
// allocation: under the sanitizers a request the allocator refuses is a report
// of its own. The allocation-failure target, built without AddressSanitizer on
// the counting allocator, refuses those the input chooses
// (plugin_allocations.h), so that what the exports' containment abandons is
// checked too.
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
#include "plugin_allocations.h"
#include "shell/exports.h"
#include "shell/module_state_for_checks.h"
#include "simulation/simulated_host.h"
#include "world.h"

namespace quillmark::fuzz {
namespace {

// The module's state torn down, as at unload, and built again, as at the next load.
void reload(PluginState& state, CallbackChecks& checks) {
  checks.before(state);
  {
    const InCallback inside;
    std::destroy_at(&state);
  }
  checks.afterUnload();
  std::construct_at(&state);
}

void run(Input& in) {
  simulation::SimulatedHost& host = simulation::SimulatedHost::instance();
  PluginState& state = moduleState();
  World world;
  CallbackChecks checks(host, world);
  while (!in.empty()) {
    switch (nextOperation(in)) {
      case Operation::titleReset:
        checks.before(state);
        {
          const InCallback inside;
          onInitTitleScreen();
        }
        checks.afterTitleReset(state);
        break;
      case Operation::comment: {
        const CommentLine comment(in);
        checks.before(state);
        bool answer = false;
        {
          const InCallback inside;
          answer = onComment(comment.rawText(), &comment.data());
        }
        checks.afterComment(state, comment.name(), answer);
        break;
      }
      case Operation::eventCommand: {
        const EventLine line(in, host);
        checks.before(state);
        checks.beforeEventCommand(state, line);
        bool answer = false;
        {
          const InCallback inside;
          answer = onEventCommand(line.line.get());
        }
        checks.afterEventCommand(state, *line.line, answer);
        break;
      }
      case Operation::exit:
        checks.before(state);
        {
          const InCallback inside;
          onExit();
        }
        checks.afterExit(state);
        break;
      case Operation::changeWorld:
        changeWorld(in, world);
        break;
      case Operation::reload:
        reload(state, checks);
        break;
    }
  }
  // Memory back, so that the next input starts from the state at load.
  failPluginAllocations(0, 0);
  reload(state, checks);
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
