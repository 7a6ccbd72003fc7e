// Module loading on Windows: LoadLibrary.
#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "simulation/loaded_module.h"

namespace quillmark::simulation {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load " + path + " (error " + std::to_string(GetLastError()) +
                             ")");
  }
}

void LoadedModule::unload() {
  if (handle_ == nullptr) return;
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

const char* const kPluginFileName = "Quillmark.dll";

std::string pluginPathBesideExecutable() {
  char buffer[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  const std::filesystem::path executable(std::string(buffer, size));
  return (executable.parent_path() / kPluginFileName).string();
}

}  // namespace quillmark::simulation
