#!/usr/bin/env bash
# Checks what the Windows module imports, as the host's loader binds it: only
# the functions the plug-in's code, the C runtime's start and the exception
# support linked in with it call, all named below. A guest of the host's
# process starts no threads and takes no part in how the process runs them, so
# above all it imports nothing that creates, suspends or reprioritises threads
# or reads and sets their contexts, no process handles, and no process-wide
# exception handlers; those are refused even if someone adds them to the list.
# Usage: module_imports_test.sh DLL OBJDUMP
set -u
dll=$1 objdump=$2

# DLL:function, each with who calls it.
allowed=(
  # The plug-in: its state and queues, the record file, its host strings.
  msvcrt.dll:malloc msvcrt.dll:calloc msvcrt.dll:realloc msvcrt.dll:free
  msvcrt.dll:memchr msvcrt.dll:memcmp msvcrt.dll:memcpy msvcrt.dll:memmove msvcrt.dll:memset
  msvcrt.dll:strcmp msvcrt.dll:strlen msvcrt.dll:strncmp
  msvcrt.dll:fopen msvcrt.dll:setvbuf msvcrt.dll:fwrite msvcrt.dll:fclose
  # The terminate handler, and the C runtime's own last resort.
  msvcrt.dll:abort msvcrt.dll:_amsg_exit
  # The C runtime's start and end in a DLL: constructors and destructors, the
  # exit table, its start-up lock, relocations of data imported by address
  # (and the error output for a relocation that cannot be made).
  msvcrt.dll:_initterm msvcrt.dll:_lock msvcrt.dll:_unlock msvcrt.dll:_iob msvcrt.dll:vfprintf
  kernel32.dll:Sleep kernel32.dll:VirtualProtect kernel32.dll:VirtualQuery
  # Thread-local data of the C runtime and of the exception support (the
  # exception in flight, per thread), and the destructors of that data.
  kernel32.dll:TlsAlloc kernel32.dll:TlsFree kernel32.dll:TlsGetValue kernel32.dll:TlsSetValue
  kernel32.dll:InitializeCriticalSection kernel32.dll:DeleteCriticalSection
  kernel32.dll:EnterCriticalSection kernel32.dll:LeaveCriticalSection
  kernel32.dll:GetLastError kernel32.dll:SetLastError
  # The exception support's one lock (its unwind tables and its emergency
  # memory), made of a semaphore and taken only while an exception is thrown.
  kernel32.dll:CreateSemaphoreW kernel32.dll:ReleaseSemaphore kernel32.dll:WaitForSingleObject
  kernel32.dll:CloseHandle kernel32.dll:GetCurrentThreadId
  # Registering the unwind tables: with a shared exception runtime, if the
  # process has loaded one, else with the one linked in.
  kernel32.dll:GetModuleHandleA kernel32.dll:LoadLibraryA kernel32.dll:GetProcAddress
  kernel32.dll:FreeLibrary
)
# Never, whatever the list above says.
refused='^(CreateThread|CreateRemoteThread.*|_beginthread.*|_endthread.*|ExitThread|TerminateThread|SuspendThread|ResumeThread|(Get|Set|Wow64(Get|Set))ThreadContext|(Get|Set)Thread(Priority|PriorityBoost|AffinityMask|IdealProcessor.*)|SetPriorityClass|(Get|Set)ProcessAffinityMask|OpenProcess|OpenThread|DuplicateHandle|GetCurrentProcess|TerminateProcess|CreateProcess.*|(Add|Remove)Vectored(Exception|Continue)Handler|SetUnhandledExceptionFilter|RtlAddFunctionTable)$'

headers=$("$objdump" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
imports=$(awk '/DLL Name:/ { dll = tolower($3); next }
               dll != "" && /^\t[0-9a-f]+\t +[0-9]+ / { print dll ":" $3 }
               /^$/ { dll = "" }' <<<"$headers" | LC_ALL=C sort -u)
[ -n "$imports" ] || { echo "FAIL: no imports read from $dll"; exit 1; }

failures=0
while read -r import; do
  name=${import#*:}
  if [[ $name =~ $refused ]]; then
    echo "FAIL: imports $import: a guest of the host's process never calls it"
    failures=$((failures + 1))
  elif ! printf '%s\n' "${allowed[@]}" | grep -qxF "$import"; then
    echo "FAIL: imports $import, which is not on the list of what the module may import"
    failures=$((failures + 1))
  fi
done <<<"$imports"

if [ "$failures" -gt 0 ]; then
  echo "$failures import(s) of $dll refused"
  exit 1
fi
echo "module imports: $(wc -l <<<"$imports") functions, all on the list:" $imports
