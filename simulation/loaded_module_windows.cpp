// Module loading on Windows: LoadLibraryW, with the path from UTF-8.
#include <windows.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "simulation/loaded_module.h"
#include "simulation/utf8_path.h"

namespace quillmark::simulation {
namespace {

// Why LoadLibrary failed, for the errors an author meets.
constexpr std::array<std::pair<DWORD, std::string_view>, 4> kLoadErrors{{
    {ERROR_BAD_EXE_FORMAT, "is not a 32-bit Windows DLL"},
    {ERROR_MOD_NOT_FOUND, "needs a DLL that cannot be found"},
    {ERROR_FILE_NOT_FOUND, "no such file"},
    {ERROR_ACCESS_DENIED, "permission denied"},
}};

// Turns a GetLastError code into the short reason kLoadErrors gives it; the constructor puts it
// after the path and ": ", as in "C:\x\Quillmark.dll: no such file".
std::string loadError(DWORD code) {
  for (const auto& [known, reason] : kLoadErrors) {
    if (code == known) return std::string(reason);
  }
  // A code not in the table is still reported, by its number, so no failure goes without a reason.
  return "cannot be loaded (Windows error " + std::to_string(code) + ")";
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
  // pathFromUtf8 turns the UTF-8 path into the wide form LoadLibraryW takes, so paths outside the
  // ANSI code page still load.
  handle_ = reinterpret_cast<void*>(LoadLibraryW(pathFromUtf8(path).c_str()));
  if (handle_ == nullptr) throw std::runtime_error(path + ": " + loadError(GetLastError()));
}

void LoadedModule::unload() {
  if (handle_ == nullptr) return;
  // FreeLibrary runs the DLL's detach teardown once its last reference goes; clearing handle_
  // makes a second unload and the destructor do nothing.
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* LoadedModule::symbol(const char* name) const {
  // GetProcAddress gives null for a missing export, which function and requireFunction rely on.
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

const char* const kPluginFileName = "Quillmark.dll";

std::filesystem::path programFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD size = 0;
  // A longer path fills the buffer: try again with more room.
  while ((size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    // A return equal to the buffer size means the path was cut short, so the room doubles, 260 to
    // 520 to 1040, until the path fits with room to spare.
    buffer.resize(buffer.size() * 2);
  }
  // The returned size excludes the NUL, so this drops the terminator and the unused padding.
  buffer.resize(size);
  return std::filesystem::path(buffer);
}

std::string pluginPathBesideExecutable() {
  return utf8Name(programFile().parent_path() / kPluginFileName);
}

}  // namespace quillmark::simulation
