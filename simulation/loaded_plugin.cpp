// The host's calls into a loaded plug-in.
#include "simulation/loaded_plugin.h"

#include "simulation/host_structures.h"

namespace quillmark::simulation {

// module_ is declared before exports_, so the module is loaded before its exports are resolved;
// requirePluginExports throws when any export is absent.
LoadedPlugin::LoadedPlugin(const std::string& path)
    : module_(path), exports_(requirePluginExports(module_)) {}

bool LoadedPlugin::comment(std::string_view name, std::int32_t count, double first,
                           double second) const {
  // The literal "" ends with a NUL, as onComment expects of raw text.
  return comment("", commentData(name, count, first, second));
}

bool LoadedPlugin::comment(const char* rawText, const CommentData& data) const {
  return exports_.onComment(rawText, &data);
}

// The plug-in gets the line's address and may change it in place.
bool LoadedPlugin::event(ScriptLine& line) const {
  return exports_.onEventCommand(&line);
}

void LoadedPlugin::titleScreen() const {
  exports_.onInitTitleScreen();
}

void LoadedPlugin::exit() const {
  exports_.onExit();
}

}  // namespace quillmark::simulation
