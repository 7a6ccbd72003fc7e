// A plug-in loaded the way a host loads it, with its exports resolved, and the
// host's calls into it: comment lines, event command lines, the title screen
// and the game's end. The tests and the benchmarks drive a plug-in through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/structures.h"
#include "simulation/loaded_module.h"
#include "simulation/plugin_exports.h"

namespace quillmark::simulation {

class LoadedPlugin {
 public:
  // Loads the plug-in at path. Throws std::runtime_error naming the path when
  // it cannot be loaded, or the exports it lacks.
  explicit LoadedPlugin(const std::string& path = pluginPathBesideExecutable());
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  // For calls the host makes in ways of its own (another thread, chosen
  // registers, a timed loop). REQUIRES: not unloaded.
  const PluginExports& exports() const { return exports_; }

  // onComment with an empty raw text and the record commentData builds.
  // REQUIRES for each call below: not unloaded.
  bool comment(std::string_view name, std::int32_t count = 0, double first = 0.0,
               double second = 0.0) const;
  // onComment as a host calls it; rawText must end with a NUL.
  bool comment(const char* rawText, const CommentData& data) const;
  bool event(ScriptLine& line) const;
  void titleScreen() const;
  void exit() const;

  // Unloads now, which runs the plug-in's teardown; the destructor then does nothing.
  void unload() { module_.unload(); }

 private:
  LoadedModule module_;
  PluginExports exports_;
};

}  // namespace quillmark::simulation
