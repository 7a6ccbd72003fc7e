// Module loading on each platform.
#include "support/loaded_module.h"

#include <filesystem>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quillmark::testing {

LoadedModule::LoadedModule(const std::string& path) {
#if defined(_WIN32)
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load " + path + " (error " + std::to_string(GetLastError()) +
                             ")");
  }
#else
  // RTLD_NOW resolves every symbol at load, so unresolved imports fail here with dlerror's text.
  // RTLD_LOCAL keeps the module's symbols out of global lookup.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
#endif
}

LoadedModule::~LoadedModule() {
  unload();
}

void LoadedModule::unload() {
  // Clearing the handle below makes unload idempotent, so the destructor does nothing after an
  // explicit unload.
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
}

// Both platform calls return null for a name the module does not export.
void* LoadedModule::symbol(const char* name) const {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

std::string pluginPathBesideExecutable() {
#if defined(_WIN32)
  char buffer[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  const std::filesystem::path executable(std::string(buffer, size));
  return (executable.parent_path() / "Quillmark.dll").string();
#else
  // On Linux, the executable's path is read through the /proc/self/exe link.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  return (executable.parent_path() / "Quillmark.so").string();
#endif
}

}  // namespace quillmark::testing
