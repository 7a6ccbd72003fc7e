// Module loading on Linux: dlopen.
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "simulation/loaded_module.h"

namespace quillmark::simulation {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // The loader's reason, which names the file itself when the file is at fault.
    std::string_view reason = dlerror();
    const std::string prefix = path + ": ";
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    throw std::runtime_error(path + ": " + std::string(reason));
  }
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

std::filesystem::path programFile() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string pluginPathBesideExecutable() {
  return (programFile().parent_path() / kPluginFileName).string();
}

}  // namespace quillmark::simulation
