// A plug-in's description on Windows: the FileDescription of its version
// resource, as the file's properties show it.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "simulation/utf8_path.h"
#include "tools/harness/plugin_entry_points.h"

namespace quillmark::harness {

// Answers nullopt when the file has no version resource, the lookup fails, or the description is
// empty; otherwise it answers the description converted from UTF-16 to UTF-8.
std::optional<std::string> pluginDescription(const std::string& path) {
  const std::wstring name = simulation::pathFromUtf8(path).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, info.data())) return std::nullopt;
  void* text = nullptr;
  UINT length = 0;
  // Only this one language and code page block is looked up, so a resource whose strings sit under
  // another block gives nullopt, as if it had no description.
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileDescription", &text,
                      &length) ||
      length == 0) {
    return std::nullopt;
  }
  const auto* wide = static_cast<const wchar_t*>(text);
  const int wideSize = static_cast<int>(std::wcslen(wide));
  // Two passes: the first, with no buffer, returns the byte count; the second fills a string of
  // that size. wideSize leaves out the terminating NUL, so the result holds none.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, nullptr, 0, nullptr, nullptr);
  std::string description(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, description.data(), bytes, nullptr, nullptr);
  return description;
}

}  // namespace quillmark::harness
