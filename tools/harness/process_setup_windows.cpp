// The harness's process on Windows: binary standard streams, a console that
// shows UTF-8, and the command line taken in UTF-16 (the C runtime's argv
// holds only what the ANSI code page can say).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "tools/harness/process_setup.h"

namespace quillmark::harness {
namespace {

// The console's output code page before the run; 0 when there is no console.
UINT consoleCodePageBefore = 0;

bool onConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

std::string utf8FromWide(const wchar_t* wide) {
  const int wideSize = static_cast<int>(std::wcslen(wide));
  if (wideSize == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

void setUpStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (onConsole(STD_OUTPUT_HANDLE) || onConsole(STD_ERROR_HANDLE)) {
    consoleCodePageBefore = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreStandardStreams);
  }
}

void restoreStandardStreams() {
  if (consoleCodePageBefore == 0) return;
  SetConsoleOutputCP(consoleCodePageBefore);
  consoleCodePageBefore = 0;
}

std::filesystem::path harnessExecutable() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD size = 0;
  // A longer path fills the buffer: try again with more room.
  while ((size = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) ==
         buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(size);
  return std::filesystem::path(buffer);
}

std::vector<std::string> commandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace quillmark::harness
