// The module's one PluginState, for the fuzz targets, which run the exports
// themselves and check the state after each, and for the browser build's
// loader, which links the plug-in in and tears the state down at unload as a
// host's loader does (simulation/loaded_module_browser.cpp). The plug-in's own
// code uses the state directly and never calls this.
#pragma once

namespace quillmark {

struct PluginState;

PluginState& moduleState();

}  // namespace quillmark
