// The module's one PluginState, for the fuzz targets, which run the exports
// themselves and check the state after each. The plug-in's own code uses the
// state directly and never calls this.
#pragma once

namespace quillmark {

struct PluginState;

PluginState& moduleState();

}  // namespace quillmark
