// A console gets the harness's UTF-8 as whole characters: written through
// writeRaw to a console of this process's own, and read back from its screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tools/harness/platform/platform.h"

namespace quillmark::harness {
namespace {

TEST(ConsoleTest, AConsoleShowsEveryCharacterWholeWhereAWriteIsCut) {
  // A screen buffer of the test's own, on the console it runs in or on one
  // made for it, so that nothing the test runner shows is overwritten.
  const bool ownConsole = AllocConsole() != 0;
  const HANDLE console = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    if (ownConsole) FreeConsole();
    GTEST_SKIP() << "this system gives the test no console";
  }
  SetConsoleScreenBufferSize(console, COORD{100, 200});
  const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  // 2,047 ASCII bytes, then 申 across the 2,048th byte, where a write is cut.
  const std::string text = std::string(2047, 'a') + "\xe7\x94\xb3\xe3\x81\x97";
  const bool written = writeRaw(ReportStream::transcript, text);
  std::wstring shown(2049, L'\0');
  DWORD read = 0;
  const bool readBack = ReadConsoleOutputCharacterW(
      console, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
  SetStdHandle(STD_OUTPUT_HANDLE, before);
  CloseHandle(console);
  if (ownConsole) FreeConsole();
  EXPECT_TRUE(written);
  // Wine's console reads nothing back without a terminal: there
  // harness.console_under_wine runs this test on one, and fails on a skip.
  if (!readBack) GTEST_SKIP() << "this system's console cannot be read back";
  ASSERT_GE(read, 2049u);
  EXPECT_EQ(shown.substr(0, 2047), std::wstring(2047, L'a'));
  EXPECT_EQ(shown.substr(2047, 2), L"\x7533\x3057");
}

}  // namespace
}  // namespace quillmark::harness
