// The plug-in's five exports, resolved by name the way a host resolves them.
#pragma once

#include <cstdint>
#include <string>

#include "shell/exports.h"
#include "simulation/loaded_module.h"

namespace quillmark::simulation {

struct PluginExports {
  std::int32_t* linkVersion = nullptr;
  decltype(&::onInitTitleScreen) onInitTitleScreen = nullptr;
  decltype(&::onComment) onComment = nullptr;
  decltype(&::onEventCommand) onEventCommand = nullptr;
  decltype(&::onExit) onExit = nullptr;
};

// Resolves every export; missing gets the names of those the module lacks,
// separated by ", ", and stays empty when it has them all.
PluginExports resolvePluginExports(const LoadedModule& module, std::string& missing);

// Resolves every export; throws std::runtime_error naming any the module lacks.
PluginExports requirePluginExports(const LoadedModule& module);

}  // namespace quillmark::simulation
