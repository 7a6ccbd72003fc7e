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
#include <cstring>
#include <cwchar>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "simulation/utf8_path.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/platform/whole_characters.h"
#include "tools/harness/platform/wine.h"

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

CodePage::CodePage(unsigned number, std::string_view) : number_(number) {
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

// ---- The crash report's platform part on Windows: an unhandled-exception filter, SIGABRT for an
// abort in the C runtime, and for the process's end a TLS callback and the plug-in's ExitProcess
// sent to the harness.

namespace {

void (*faultHandler)() = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
  faultHandler();
  return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int) {
  faultHandler();
}

void (*processEndHandler)() = nullptr;

// The program's TLS callback: the system calls it with DLL_PROCESS_DETACH
// when the process ends the usual way, in the thread that called
// ExitProcess, also one in a plug-in (whose exit() calls ExitProcess).
void NTAPI onTlsEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_DETACH && processEndHandler != nullptr) processEndHandler();
}

// In place of ExitProcess for a watched module: the report while a callback
// runs, else the process ends as asked.
void WINAPI exitProcessOfModule(UINT status) {
  if (processEndHandler != nullptr) processEndHandler();
  ExitProcess(status);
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

// Among the image's TLS callbacks, which mingw's runtime gathers from the
// .CRT$XL* sections.
extern "C" __attribute__((section(".CRT$XLQ"), used))
const PIMAGE_TLS_CALLBACK quillmarkProcessEndCallback = onTlsEvent;

void installProcessEndHandler(void (*onEnd)()) {
  processEndHandler = onEnd;
  // exit() in a plug-in runs the C runtime's exit handlers, which Wine's
  // process end does not follow with the TLS callback.
  std::atexit([] { processEndHandler(); });
}

void watchModuleEnds(const std::filesystem::path& path) {
  wine::sendExitProcessTo(path, exitProcessOfModule);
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
// How many holds the main thread has open (a line that must stay whole, a
// file made and its removal prepared).
volatile LONG interruptsHeld = 0;
// How long the report waits for such a line to end: a transcript written into
// a full pipe may never end it.
constexpr int kHeldWaitMilliseconds = 2000;

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    // A console program gets these too; left to the system, it would be
    // ended with nothing removed.
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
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
  InterlockedIncrement(&interruptsHeld);
}

void releaseInterrupts() {
  InterlockedDecrement(&interruptsHeld);
}

void installInterruptHandler(void (*report)()) {
  interruptReport = report;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_TERMINATE, FALSE, 0);
  // A process started in a new process group ignores Ctrl-C until it asks for it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  wine::passLinuxEndsAsInterrupts();
}

// ---- The null device on Windows.

const char* const kNullDevice = "NUL";

// ---- Paths on Windows: written with backslashes, as Explorer and cmd show them; the file APIs
// take either separator, so the path names the same file.

std::string platformPathForm(std::string path) {
  std::ranges::replace(path, '/', '\\');
  // The long-path prefix: the C runtime's file calls, which the standard
  // library makes, take the path without it.
  constexpr std::string_view kLongPrefix = "\\\\?\\";
  constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";
  if (path.starts_with(kLongUncPrefix)) {
    path.replace(0, kLongUncPrefix.size(), "\\\\");
  } else if (path.starts_with(kLongPrefix)) {
    path.erase(0, kLongPrefix.size());
  }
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

// Whether the console's window closes when the harness ends: a window that no
// other process shares, as after a double-click or a file dropped on the
// program; started from cmd or PowerShell, the shell shares it. Wine gives a
// program started from a Linux terminal such a console too (with a window
// handle, no other process on it), so there it waits as well.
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
  // A standard stream the caller closed is opened on the null device, so that
  // no file the harness opens through the C runtime takes its number.
  for (int stream = 0; stream <= 2; ++stream) {
    if (_get_osfhandle(stream) != -1) continue;
    const int opened = _open("NUL", stream == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) continue;
    if (opened != stream) {
      _dup2(opened, stream);
      _close(opened);
    }
    const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    SetStdHandle(handles[stream], reinterpret_cast<HANDLE>(_get_osfhandle(stream)));
  }
  if (_fileno(stdout) < 0) std::freopen("NUL", "wb", stdout);
  if (_fileno(stderr) < 0) std::freopen("NUL", "wb", stderr);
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

// An interrupt's report runs on a thread of its own on Windows, which a
// write that waits does not hold up.
bool interruptWaiting() {
  return false;
}

bool holdingInterrupts() {
  return false;
}

// The report's writes go through handles of their own on Windows, and the
// report's thread is given a few seconds at most (holdInterrupts).
void stopWaitingOnOutput() {}

std::vector<std::string> commandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

// ---- The run folder's lock on Windows: the harness's lock file, held open with no sharing and its
// first byte locked (which a Linux run sees under Wine). The run that creates it opens it to be
// deleted on close, so the system removes it when the run ends, also when it is killed; a file of
// that name that was there before is only held, never removed.

struct RunLock::Held {
  HANDLE file;
};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path& folder) {
  const std::wstring path = (folder / kRunLockFileName).wstring();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  const bool made = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file being deleted on close is refused for access until it is gone.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return nullptr;
    throw std::runtime_error(
        plainReason(std::error_code(static_cast<int>(error), std::system_category())));
  }
  // The first byte locked too: under Wine a Linux record lock, which a run
  // of the Linux harness takes on the same file (posix.cpp).
  OVERLAPPED firstByte{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
    CloseHandle(file);
    return nullptr;
  }
  // What the lock file holds tells one a run left from an author's file.
  std::string text(kRunLockText.size() + 1, '\0');
  DWORD size = 0;
  if (made) {
    WriteFile(file, kRunLockText.data(), static_cast<DWORD>(kRunLockText.size()), &size, nullptr);
  } else if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &size, nullptr) ||
             std::string_view(text.data(), size) != kRunLockText) {
    CloseHandle(file);
    throw RunLockRefused();
  }
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>(Held{file})));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() {
  CloseHandle(held_->file);
}

// The system removes the lock file with the last handle.
std::optional<std::filesystem::path> RunLock::removedAtEnd() const {
  return std::nullopt;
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

// ---- Files written whole on Windows: the Win32 calls, their errors translated to errno's values.

namespace platform {

namespace {

// Windows' errors an author meets with a file, as errno's values; any other
// is an input/output error.
std::error_code errorOf(DWORD error) {
  int value = EIO;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      value = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      value = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      value = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      value = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      value = EROFS;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      value = EBUSY;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      value = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      value = ENOTDIR;
      break;
    default:
      break;
  }
  return std::error_code(value, std::generic_category());
}

std::error_code lastError() {
  return errorOf(GetLastError());
}

HANDLE handleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

std::error_code createNewFile(const std::filesystem::path& path, FileHandle& file) {
  // Shared for deletion only: a sudden end removes it while it is open.
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return lastError();
  // Its first byte locked while it is open: a run that finds it knows it live.
  OVERLAPPED firstByte{};
  LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte);
  file = reinterpret_cast<FileHandle>(opened);
  return {};
}

void removeFileLeftByEndedRun(const std::filesystem::path& path) {
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information{};
  OVERLAPPED firstByte{};
  if (GetFileInformationByHandle(opened, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0 &&
      LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &firstByte)) {
    UnlockFileEx(opened, 0, 1, 0, &firstByte);
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(opened, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(opened);
}

// A live run's folder cannot be told from one a killed run left: none is
// removed, and none needs holding.
FileHandle holdFolder(const std::filesystem::path&) {
  return 0;
}

void releaseFolder(FileHandle) {}

void removeFolderLeftByEndedRun(const std::filesystem::path&,
                                const std::vector<std::filesystem::path>&) {}

std::error_code openFileToRead(const std::filesystem::path& path, FileHandle& file) {
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return lastError();
  file = reinterpret_cast<FileHandle>(opened);
  return {};
}

std::error_code readFromFile(FileHandle file, std::span<char> buffer, std::size_t& size) {
  DWORD done = 0;
  if (!ReadFile(handleOf(file), buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr)) {
    return lastError();
  }
  size = done;
  return {};
}

std::error_code writeToFile(FileHandle file, std::string_view bytes, std::size_t& written) {
  // At most 1 MiB at a time: large writes to a network share can fail whole.
  const DWORD size = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
  DWORD done = 0;
  if (!WriteFile(handleOf(file), bytes.data(), size, &done, nullptr)) return lastError();
  if (done == 0 && size != 0) return std::make_error_code(std::errc::no_space_on_device);
  written = done;
  return {};
}

std::error_code flushFileToDisk(FileHandle file) {
  if (!FlushFileBuffers(handleOf(file))) return lastError();
  return {};
}

std::error_code closeFile(FileHandle file) {
  if (!CloseHandle(handleOf(file))) return lastError();
  return {};
}

std::error_code copyPermissions(const std::filesystem::path&, FileHandle) {
  // A file made in the folder takes the permissions the folder passes on, as
  // the file it replaces did; a read-only file is refused before the run.
  return {};
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::error_code error = lastError();
    // Refused as access denied, where the reason is the folder in the way.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    return error;
  }
  return {};
}

std::error_code removeFile(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return lastError();
  return {};
}

// Windows limits no file's size per process.
std::optional<std::uint64_t> fileSizeLimit() {
  return std::nullopt;
}

// Windows sets no small limit on a process's handles.
std::optional<std::uint64_t> openFileLimitNearlyReached() {
  return std::nullopt;
}

const char* standardStreamWritingTo(const std::filesystem::path& path) {
  const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return nullptr;
  FILE_ID_INFO file{};
  const bool known = GetFileInformationByHandleEx(probe, FileIdInfo, &file, sizeof file) != 0;
  CloseHandle(probe);
  if (!known) return nullptr;
  for (const auto& [stream, words] : {std::pair{STD_OUTPUT_HANDLE, "the standard output"},
                                      std::pair{STD_ERROR_HANDLE, "the error output"}}) {
    const HANDLE handle = GetStdHandle(stream);
    FILE_ID_INFO information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information)) {
      continue;
    }
    // Wine gives a handle inherited from Linux no volume (and no answer to
    // GetFileInformationByHandle): the file's id alone then.
    const bool sameVolume = information.VolumeSerialNumber == file.VolumeSerialNumber ||
                            information.VolumeSerialNumber == 0;
    if (sameVolume && std::memcmp(&information.FileId, &file.FileId, sizeof file.FileId) == 0) {
      return words;
    }
  }
  return nullptr;
}

}  // namespace platform

}  // namespace quillmark::harness
