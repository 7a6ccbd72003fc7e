// Loads the built plug-in the way a host does (dlopen or LoadLibrary) and
// resolves its exports by name; unloading runs the module's teardown.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quillmark::simulation {

class LoadedModule {
 public:
  // path: in UTF-8. Throws std::runtime_error naming the path and saying why
  // when the module cannot be loaded.
  explicit LoadedModule(const std::string& path);
  ~LoadedModule() { unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The address of an export, or null when the module lacks it.
  void* symbol(const char* name) const;

  template <typename T>
  T function(const char* name) const {
    return reinterpret_cast<T>(symbol(name));
  }

  // The export as a T; throws std::runtime_error naming it when the module lacks it.
  template <typename T>
  T requireFunction(const char* name) const {
    const T found = function<T>(name);
    if (found == nullptr) {
      throw std::runtime_error(std::string("the module lacks the export ") + name);
    }
    return found;
  }

  // Unloads now; the destructor then does nothing.
  void unload();

 private:
  void* handle_;
};

// The plug-in's file name on this platform: Quillmark.dll, Quillmark.so.
extern const char* const kPluginFileName;

// The built plug-in, which the build puts beside the programs that run it; in
// UTF-8.
std::string pluginPathBesideExecutable();

// This program's own file; empty where a program has none (the browser).
std::filesystem::path programFile();

}  // namespace quillmark::simulation
