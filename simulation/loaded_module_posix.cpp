// Module loading on Linux: dlopen.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "simulation/loaded_module.h"

namespace quillmark::simulation {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
}

void LoadedModule::unload() {
  if (handle_ == nullptr) return;
  dlclose(handle_);
  handle_ = nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  return dlsym(handle_, name);
}

const char* const kPluginFileName = "Quillmark.so";

std::string pluginPathBesideExecutable() {
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  return (executable.parent_path() / kPluginFileName).string();
}

}  // namespace quillmark::simulation
