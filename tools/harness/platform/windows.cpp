// The platform layer on Windows: the system's code page converters, an
// exception filter for a crash, console control events for an interrupt, a
// lock file, UTF-16 arguments and paths, a console's output in UTF-16,
// version resources.
#include "tools/harness/platform/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/whole_characters.h"

namespace quillmark::harness {

// ---- Code pages on Windows: MultiByteToWideChar and WideCharToMultiByte, through UTF-16.

namespace {

std::optional<std::wstring> toWide(unsigned codePage, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  std::wstring wide(bytes.size(), L'\0');
  const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), wide.data(),
                                       static_cast<int>(wide.size()));
  if (size <= 0) return std::nullopt;
  wide.resize(static_cast<std::size_t>(size));
  return wide;
}

// flags and usedDefault as WideCharToMultiByte takes them for the code page.
std::optional<std::string> fromWide(unsigned codePage, const std::wstring& wide, DWORD flags,
                                    BOOL* usedDefault) {
  if (wide.empty()) return std::string();
  std::string out(4 * wide.size(), '\0');
  const int size =
      WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, usedDefault);
  if (size <= 0 || (usedDefault != nullptr && *usedDefault)) return std::nullopt;
  out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

CodePage::CodePage(unsigned number) : number_(number) {
  if (!IsValidCodePage(number)) {
    throw std::invalid_argument("this system has no converter for code page " +
                                std::to_string(number));
  }
}

CodePage::~CodePage() = default;

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  const std::optional<std::wstring> wide = toWide(number_, bytes);
  if (!wide) return std::nullopt;
  return fromWide(CP_UTF8, *wide, WC_ERR_INVALID_CHARS, nullptr);
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  const std::optional<std::wstring> wide = toWide(CP_UTF8, utf8);
  if (!wide) return std::nullopt;
  // UTF-8 and UTF-7 take neither flag; every other code page must say when
  // it has no character rather than put a look-alike or a question mark.
  if (number_ == CP_UTF8 || number_ == CP_UTF7) {
    return fromWide(number_, *wide, number_ == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0, nullptr);
  }
  BOOL usedDefault = FALSE;
  return fromWide(number_, *wide, WC_NO_BEST_FIT_CHARS, &usedDefault);
}

// ---- The crash report's platform part on Windows: an unhandled-exception filter, and SIGABRT for
// an abort in the C runtime.

namespace {

void (*faultHandler)() = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
  faultHandler();
  return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int) {
  faultHandler();
}

// UTF-8 to a console as UTF-16, whole characters to each WriteConsoleW: the
// console shows them whatever its code page, and a character is never split
// between two writes. The UTF-16 goes through a buffer on the stack, so that
// this stays safe in a handler.
bool writeConsole(HANDLE console, std::string_view bytes) {
  constexpr std::size_t kPiece = 2048;  // a UTF-8 byte gives at most one UTF-16 unit
  wchar_t wide[kPiece];
  while (!bytes.empty()) {
    std::size_t length = std::min(bytes.size(), kPiece);
    if (length < bytes.size() && wholeUtf8Length(bytes.substr(0, length)) > 0) {
      length = wholeUtf8Length(bytes.substr(0, length));
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(length), wide,
                                          static_cast<int>(kPiece));
    if (units <= 0) return false;
    for (DWORD done = 0; done < static_cast<DWORD>(units);) {
      DWORD written = 0;
      if (!WriteConsoleW(console, wide + done, static_cast<DWORD>(units) - done, &written,
                         nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

}  // namespace

bool writeRaw(ReportStream stream, std::string_view bytes) {
  const HANDLE handle =
      GetStdHandle(stream == ReportStream::transcript ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return writeConsole(handle, bytes);
  DWORD written = 0;
  return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void endAtOnce(int status) {
  // Not ExitProcess: that would run the crashed module's detach code.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
  std::signal(SIGABRT, onAbort);
  SetUnhandledExceptionFilter(onUnhandledException);
}

// ---- Interrupts on Windows: the console's control events. The handler runs on a thread of its own
// while the run goes on, so the main thread is suspended first: nothing is written or made after
// the report.

namespace {

// What a process ended by a console interrupt exits with (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedStatus = 0xC000013A;

HANDLE mainThread = nullptr;
void (*interruptReport)() = nullptr;
// Set while the main thread writes a line that must stay whole.
volatile LONG interruptsHeld = 0;
// How long the report waits for such a line to end: a transcript written into
// a full pipe may never end it.
constexpr int kHeldWaitMilliseconds = 2000;

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  for (int waited = 0; interruptsHeld != 0 && waited < kHeldWaitMilliseconds; waited += 10) {
    Sleep(10);
  }
  if (mainThread != nullptr && SuspendThread(mainThread) != static_cast<DWORD>(-1)) {
    // Suspension is asynchronous: asking for the context waits for it.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainThread, &context);
    // A write it waits in (the transcript into a full pipe) would hold the
    // report's writes behind it.
    CancelSynchronousIo(mainThread);
  }
  interruptReport();
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

}  // namespace

void holdInterrupts() {
  InterlockedExchange(&interruptsHeld, 1);
}

void releaseInterrupts() {
  InterlockedExchange(&interruptsHeld, 0);
}

void installInterruptHandler(void (*report)()) {
  interruptReport = report;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_TERMINATE, FALSE, 0);
  // A process started in a new process group ignores Ctrl-C until it asks for it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

// ---- The null device on Windows.

const char* const kNullDevice = "NUL";

// ---- Paths on Windows: written with backslashes, as Explorer and cmd show them; the file APIs
// take either separator, so the path names the same file.

std::string platformPathForm(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return path;
}

// ---- A plug-in's description on Windows: the FileDescription of its version resource, as the
// file's properties show it.

std::optional<std::string> pluginDescription(const std::string& path) {
  const std::wstring name = simulation::pathFromUtf8(path).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, info.data())) return std::nullopt;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileDescription", &text,
                      &length) ||
      length == 0) {
    return std::nullopt;
  }
  const auto* wide = static_cast<const wchar_t*>(text);
  const int wideSize = static_cast<int>(std::wcslen(wide));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, nullptr, 0, nullptr, nullptr);
  std::string description(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, wideSize, description.data(), bytes, nullptr, nullptr);
  return description;
}

// ---- The harness's process on Windows: binary standard streams, a console that shows UTF-8, and
// the command line taken in UTF-16 (the C runtime's argv holds only what the ANSI code page can
// say).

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

// Whether the console's window closes when the harness ends: a window (Wine's
// console in a terminal has none) that no other process shares, as after a
// double-click or a file dropped on the program; started from cmd or
// PowerShell, the shell shares it.
bool consoleClosesWithUs() {
  DWORD processes[2];
  return GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1 &&
         onConsole(STD_INPUT_HANDLE);
}

// The author reads what the harness said before its window closes.
void waitForAKey() {
  std::cout.flush();
  std::cerr.flush();
  writeRaw(ReportStream::errors, kPressAKey);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

void setUpStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (onConsole(STD_OUTPUT_HANDLE) || onConsole(STD_ERROR_HANDLE)) {
    consoleCodePageBefore = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreStandardStreams);
    // Registered last, so run first, after main's end: the streams are whole.
    if (consoleClosesWithUs()) std::atexit(waitForAKey);
  }
}

void restoreStandardStreams() {
  if (consoleCodePageBefore == 0) return;
  SetConsoleOutputCP(consoleCodePageBefore);
  consoleCodePageBefore = 0;
}

std::vector<std::string> commandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

// ---- The run folder's lock on Windows: the harness's lock file, held open with no sharing. The
// run that creates it opens it to be deleted on close, so the system removes it when the run ends,
// also when it is killed; a file of that name that was there before is only held, never removed.

struct RunLock::Held {
  HANDLE file;
};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path& folder) {
  const std::wstring path = (folder / kRunLockFileName).wstring();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file being deleted on close is refused for access until it is gone.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return nullptr;
    throw std::runtime_error(
        plainReason(std::error_code(static_cast<int>(error), std::system_category())));
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(Held{file})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  CloseHandle(held_->file);
}

// ---- Removing at once on Windows. A file open in this process without sharing its removal (the
// plug-in's record file, open until the plug-in unloads) cannot be deleted: the handles of this
// process that refer to it are closed first, which is sound only because the process ends next.

namespace {

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Handle values are multiples of four; a process of the harness's size holds
// far fewer than this.
constexpr ULONG_PTR kLastHandleValue = 0x4000;

void closeHandlesTo(const wchar_t* path) {
  const HANDLE probe = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION target{};
  const bool known = GetFileInformationByHandle(probe, &target) != 0;
  CloseHandle(probe);
  if (!known) return;
  for (ULONG_PTR value = 4; value <= kLastHandleValue; value += 4) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK) continue;
    if (GetFileInformationByHandle(handle, &information) && sameFile(information, target)) {
      CloseHandle(handle);
    }
  }
}

}  // namespace

void removeAtOnce(const wchar_t* path) {
  if (DeleteFileW(path)) return;
  if (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED) {
    closeHandlesTo(path);
    if (DeleteFileW(path)) return;
  }
  // The temporary folder is the current directory, which cannot be removed.
  if (!RemoveDirectoryW(path) && SetCurrentDirectoryW(L"\\")) RemoveDirectoryW(path);
}

}  // namespace quillmark::harness
