// The plug-in in the browser build: linked into the program that hosts it,
// its exports found by name in a table, and its module state, the shell's one
// PluginState, built at load and torn down at unload as a host's loader would.
// The program never runs its static destructors (the runtime does not exit),
// so the state is torn down once, here, and built again should the plug-in
// be loaded again.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "engine/plugin_state.h"
#include "shell/exports.h"
#include "shell/module_state_for_checks.h"
#include "simulation/loaded_module.h"

namespace quillmark::simulation {
namespace {

struct LinkedExport {
  std::string_view name;
  void* address;
};

const LinkedExport kLinkedExports[] = {
    {"linkVersion", &::linkVersion},
    {"onInitTitleScreen", reinterpret_cast<void*>(&::onInitTitleScreen)},
    {"onComment", reinterpret_cast<void*>(&::onComment)},
    {"onEventCommand", reinterpret_cast<void*>(&::onEventCommand)},
    {"onExit", reinterpret_cast<void*>(&::onExit)},
};

// Whether the module state has been torn down by an unload.
bool stateTornDown = false;

}  // namespace

LoadedModule::LoadedModule(const std::string&) {
  if (stateTornDown) {
    std::construct_at(&moduleState());
    stateTornDown = false;
  }
  handle_ = &moduleState();
}

void LoadedModule::unload() {
  if (handle_ == nullptr) return;
  // What a host's loader does at unload: the module's teardown runs, which
  // writes out and closes the record file.
  std::destroy_at(&moduleState());
  stateTornDown = true;
  handle_ = nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  for (const LinkedExport& linked : kLinkedExports) {
    if (linked.name == name) return linked.address;
  }
  return nullptr;
}

const char* const kPluginFileName = "Quillmark.wasm";

// The plug-in is part of this program; an empty file of its name in the
// program's folder stands for it, so that a path to it can be checked as a
// host checks one.
std::filesystem::path programFile() {
  return {};
}

std::string pluginPathBesideExecutable() {
  const std::filesystem::path path = std::filesystem::path("/") / kPluginFileName;
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary);
  return path.string();
}

}  // namespace quillmark::simulation
