// The harness as a child process on Windows: CreateProcess and a pipe. The
// console's control events are not sent from here: they need a console that
// the test and the harness share, which a test runner does not give (under
// Wine, interrupt_under_wine.sh sends Ctrl-C from the Linux side).
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/tools/harness/child_process.h"

namespace quillmark::harness::testing {
namespace {

// The argument is wrapped in double quotes, and each embedded quote gets a backslash: x"y becomes
// "x\"y".
std::wstring quoted(const std::wstring& argument) {
  std::wstring result = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') result += L'\\';
    result += c;
  }
  return result + L"\"";
}

std::wstring wide(const std::string& utf8) {
  // Empty input returns early, since the conversion does not accept a length of 0. Otherwise, the
  // first call sizes the result and the second fills it.
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

// This process's environment with the temporary folder changed.
std::wstring environmentWithTemp(const std::filesystem::path& temp) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  // The block is a series of NUL-terminated entries, and the empty entry after the last one ends
  // the loop.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // Windows treats environment names without regard to case, so TEMP and TMP are dropped in any
    // spelling.
    if (_wcsnicmp(entry, L"TEMP=", 5) == 0 || _wcsnicmp(entry, L"TMP=", 4) == 0) continue;
    block += std::wstring(entry) + L'\0';
  }
  FreeEnvironmentStringsW(strings);
  block += L"TEMP=" + temp.wstring() + L'\0';
  block += L"TMP=" + temp.wstring() + L'\0';
  // The extra NUL ends the block after its last entry.
  return block + L'\0';
}

}  // namespace

std::vector<Interrupt> platformInterrupts() {
  // With an empty list, a test that iterates it sends no interrupt on Windows.
  return {};
}

struct Child::Handles {
  PROCESS_INFORMATION process{};
  HANDLE output = nullptr;
};

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& folder, const std::filesystem::path& temp,
             const std::filesystem::path& errors)
    : handles_(std::make_unique<Handles>()) {
  // Inheritable handles reach the child because CreateProcessW is called with bInheritHandles
  // TRUE.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) throw std::runtime_error("no pipe");
  // The read end stays with this process only, so closeOutput leaves the pipe without any reader.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE errorsFile = CreateFileW(errors.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The program and each UTF-8 argument are converted to wide text, quoted and joined with single
  // spaces.
  std::wstring commandLine = quoted(program.wstring());
  for (const std::string& argument : arguments) commandLine += L" " + quoted(wide(argument));
  std::wstring environment = environmentWithTemp(temp);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = errorsFile;
  // CREATE_UNICODE_ENVIRONMENT matches the wide block. The command line is passed as writable data
  // because CreateProcessW may change it.
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                      folder.wstring().c_str(), &startup, &handles_->process);
  // The parent's copies are closed whether or not the child started. Once the child holds the
  // pipe's only write end, ReadFile can see the end of the output.
  CloseHandle(writeEnd);
  CloseHandle(errorsFile);
  if (!started) {
    CloseHandle(readEnd);
    throw std::runtime_error("the harness could not be started");
  }
  handles_->output = readEnd;
}

Child::~Child() {
  if (handles_->output != nullptr) CloseHandle(handles_->output);
  if (handles_->process.hProcess != nullptr) {
    // The destructor terminates the child with exit code 1 and waits for it. wait nulls hProcess,
    // which skips this.
    TerminateProcess(handles_->process.hProcess, 1);
    WaitForSingleObject(handles_->process.hProcess, INFINITE);
    CloseHandle(handles_->process.hProcess);
    CloseHandle(handles_->process.hThread);
  }
}

void Child::closeOutput() {
  CloseHandle(handles_->output);
  handles_->output = nullptr;
}

std::string Child::readSome() {
  char buffer[4096];
  DWORD size = 0;
  // ReadFile fails once every write end is closed, and that failure becomes an empty string, which
  // ends readRest.
  if (!ReadFile(handles_->output, buffer, sizeof buffer, &size, nullptr)) return {};
  return std::string(buffer, size);
}

std::string Child::readRest() {
  std::string all;
  for (std::string piece; !(piece = readSome()).empty();) all += piece;
  return all;
}

bool Child::interrupt(const Interrupt&) {
  return false;
}

void Child::kill() {
  // The child is ended with exit code 1, the same code the destructor uses.
  TerminateProcess(handles_->process.hProcess, 1);
}

std::int64_t Child::wait() {
  WaitForSingleObject(handles_->process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(handles_->process.hProcess, &status);
  CloseHandle(handles_->process.hProcess);
  CloseHandle(handles_->process.hThread);
  handles_->process.hProcess = nullptr;
  // The plain exit code is returned, never negated. Its handles are closed here and hProcess is
  // nulled, so the destructor skips them.
  return status;
}

}  // namespace quillmark::harness::testing
