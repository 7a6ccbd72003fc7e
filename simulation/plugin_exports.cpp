// Resolving the plug-in's exports by name.
#include "simulation/plugin_exports.h"

#include <stdexcept>

namespace quillmark::simulation {
namespace {

// On failure target stays null and name is appended after a ", " separator when missing already
// holds a name, giving for example "onComment, onExit".
template <typename T>
void resolve(const LoadedModule& module, const char* name, T& target, std::string& missing) {
  target = reinterpret_cast<T>(module.symbol(name));
  if (target != nullptr) return;
  if (!missing.empty()) missing += ", ";
  missing += name;
}

}  // namespace

// Each lookup runs even after one fails, so missing names every absent export at once, in the
// order listed here.
PluginExports resolvePluginExports(const LoadedModule& module, std::string& missing) {
  PluginExports exports;
  resolve(module, "linkVersion", exports.linkVersion, missing);
  resolve(module, "onInitTitleScreen", exports.onInitTitleScreen, missing);
  resolve(module, "onComment", exports.onComment, missing);
  resolve(module, "onEventCommand", exports.onEventCommand, missing);
  resolve(module, "onExit", exports.onExit, missing);
  return exports;
}

// A module lacking onComment and onExit gives "the plug-in lacks the export(s) onComment, onExit";
// a module with all five gives no error.
PluginExports requirePluginExports(const LoadedModule& module) {
  std::string missing;
  PluginExports exports = resolvePluginExports(module, missing);
  if (!missing.empty()) throw std::runtime_error("the plug-in lacks the export(s) " + missing);
  return exports;
}

}  // namespace quillmark::simulation
