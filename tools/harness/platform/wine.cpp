// The Windows build's parts that only Wine needs (wine.h).
#include "tools/harness/platform/wine.h"

namespace quillmark::harness::wine {
namespace {

// Wine's ntdll exports wine_get_version and Windows' does not, so a found address means the
// process runs under Wine.
bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A Linux system call through Linux's i386 entry, which a Wine process may
// make: the handler below is a Linux handler of the harness's own.
long linuxCall(long number, long first = 0, long second = 0, long third = 0, long fourth = 0) {
  // The i386 convention: the call number goes in eax and the arguments in ebx, ecx, edx and esi;
  // the result comes back in eax, negative on failure.
  long result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth)
               : "memory");
  return result;
}

constexpr long kLinuxGetpid = 20;
constexpr long kLinuxKill = 37;
constexpr long kLinuxRtSigaction = 174;
constexpr long kLinuxSigint = 2;
constexpr unsigned long kLinuxRestart = 0x10000000;  // SA_RESTART

// Runs as a Linux signal handler: system calls only, nothing of Windows.
__attribute__((force_align_arg_pointer)) void onLinuxEnd(int) {
  // Sends SIGINT to this process's own pid, so a hangup or termination arrives as an interrupt
  // would.
  linuxCall(kLinuxKill, linuxCall(kLinuxGetpid), kLinuxSigint);
}

// The kernel's i386 layout for rt_sigaction: the 64-bit signal mask is two 32-bit words.
struct LinuxSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned int mask[2];
};

}  // namespace

// Rewrites the module's import address table: each entry holding kernel32's ExitProcess is pointed
// at `to`, with its page made writable only for the store.
void sendExitProcessTo(const std::filesystem::path& path, void(WINAPI* to)(UINT)) {
  const HMODULE module = GetModuleHandleW(path.c_str());
  const FARPROC exitProcess = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ExitProcess");
  if (module == nullptr || exitProcess == nullptr) return;
  auto* const base = reinterpret_cast<BYTE*>(module);
  const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  // Descriptors end at one with no name, thunks at a zero entry.
  for (auto* from = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       from->Name != 0; ++from) {
    for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
         entry->u1.Function != 0; ++entry) {
      if (entry->u1.Function != reinterpret_cast<ULONG_PTR>(exitProcess)) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      entry->u1.Function = reinterpret_cast<ULONG_PTR>(to);
      VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
    }
  }
}

void passLinuxEndsAsInterrupts() {
  if (!underWine()) return;
  // Static, so its address stays valid. SA_RESTART resumes a call the signal interrupts.
  static const LinuxSigaction action{onLinuxEnd, kLinuxRestart, nullptr, {0, 0}};
  for (const long signal : {1L /* SIGHUP */, 15L /* SIGTERM */}) {
    // The old action is not asked for (0); the last argument is the mask's size, 8 bytes.
    linuxCall(kLinuxRtSigaction, signal, reinterpret_cast<long>(&action), 0, sizeof action.mask);
  }
}

}  // namespace quillmark::harness::wine
