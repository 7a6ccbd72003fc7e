// The plug-in inside a host's process, beyond the calls themselves: the
// host's floating-point environment, the stack alignment and registers the
// 32-bit Windows ABI gives a callee, an image that must relocate, calls from
// other threads, a small stack, memory running out inside a call, and a
// record file written out however the process ends. i386 Windows only; the
// register and stack checks are small pieces of GCC-syntax assembly.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/for_checks.h"
#include "host/host_string.h"
#include "host/record_path.h"
#include "simulation/host_structures.h"
#include "simulation/loaded_plugin.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "support/number_patterns.h"

static_assert(sizeof(void*) == 4, "the host's process is a 32-bit x86 process");

// ---------------------------------------------------------------------------
// Calls with a chosen stack alignment and chosen callee-saved registers.

// What call_planned calls, and how. The assembly below reads these offsets.
struct CallPlan {
  std::uint32_t function;
  std::uint32_t arguments[2];  // cdecl: extra arguments are harmless to the callee
  std::uint32_t padding;       // bytes below a 16-byte boundary, chosen for the ESP wanted
  std::uint32_t ebx, esi, edi, ebp;
};
// What the registers held right after the call returned.
struct CallObservation {
  std::uint32_t fs0, ebp, edi, esi, ebx, eax, eflags;
  std::uint32_t espBeforeCall, espAfterCall;
};
static_assert(offsetof(CallPlan, padding) == 12 && offsetof(CallPlan, ebp) == 28);
static_assert(offsetof(CallObservation, eflags) == 24 &&
              offsetof(CallObservation, espBeforeCall) == 28 &&
              offsetof(CallObservation, espAfterCall) == 32);

extern "C" void callPlanned(const CallPlan* plan, CallObservation* observation) asm("call_planned");
extern "C" std::uint32_t entryStackPointer() asm("entry_stack_pointer");
extern "C" void runOnStack(void (*work)(void*), void* argument, void* stackTop) asm("run_on_stack");

asm(R"(
    .text
# call_planned(plan, observation): aligns ESP down to 16, moves it down by
# plan->padding, pushes the caller's ESP, the observation and two arguments,
# loads EBX, ESI, EDI and EBP from the plan and calls. Right after the call it
# pushes EFLAGS and the registers and pops them into the observation; the
# observation's address is found again at a fixed distance above ESP, which
# the callee must have left where it was.
    .globl call_planned
call_planned:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl 24(%esp), %edx
    movl %esp, %ecx
    andl $-16, %esp
    subl 12(%eax), %esp
    pushl %ecx
    pushl %edx
    pushl 8(%eax)
    pushl 4(%eax)
    movl %esp, 28(%edx)
    movl 0(%eax), %ecx
    movl 16(%eax), %ebx
    movl 20(%eax), %esi
    movl 24(%eax), %edi
    movl 28(%eax), %ebp
    call *%ecx
    pushfl
    pushl %eax
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl %fs:0
    movl 36(%esp), %eax
    popl 0(%eax)
    popl 4(%eax)
    popl 8(%eax)
    popl 12(%eax)
    popl 16(%eax)
    popl 20(%eax)
    popl 24(%eax)
    movl %esp, 32(%eax)
    addl $12, %esp
    popl %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

# entry_stack_pointer(): ESP as the callee sees it on entry, to check call_planned.
    .globl entry_stack_pointer
entry_stack_pointer:
    movl %esp, %eax
    ret

# run_on_stack(work, argument, stackTop): calls work(argument) with ESP at
# stackTop, and returns on the caller's stack (kept in EBP, which work saves).
    .globl run_on_stack
run_on_stack:
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    movl 16(%ebp), %esp
    subl $12, %esp
    pushl %ecx
    call *%eax
    movl %ebp, %esp
    popl %ebp
    ret
)");

namespace quillmark {
namespace {

using simulation::commentData;
using simulation::LoadedPlugin;
using simulation::PluginExports;
using simulation::SimulatedHost;

// ---------------------------------------------------------------------------
// The module, loaded while its preferred image base is taken.

std::filesystem::path pluginPath() {
  return simulation::pluginPathBesideExecutable();
}

// The preferred image base and size, from the DLL's own headers.
struct ImagePlace {
  std::uintptr_t base;
  std::size_t size;
};

ImagePlace preferredPlace() {
  std::ifstream file(pluginPath(), std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  file.read(reinterpret_cast<char*>(&dos), sizeof dos);
  IMAGE_NT_HEADERS32 nt{};
  file.seekg(dos.e_lfanew);
  file.read(reinterpret_cast<char*>(&nt), sizeof nt);
  if (!file || dos.e_magic != IMAGE_DOS_SIGNATURE || nt.Signature != IMAGE_NT_SIGNATURE) {
    return {0, 0};
  }
  return {nt.OptionalHeader.ImageBase, nt.OptionalHeader.SizeOfImage};
}

// Holds the module's preferred place for the whole program, so that every
// load below relocates the image.
class PreferredBaseTaken : public testing::Environment {
 public:
  void SetUp() override {
    place_ = preferredPlace();
    ASSERT_NE(place_.base, 0u) << "no PE headers in " << pluginPath();
    reservation_ =
        VirtualAlloc(reinterpret_cast<void*>(place_.base), place_.size, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_EQ(reservation_, reinterpret_cast<void*>(place_.base))
        << "cannot take the preferred base (error " << GetLastError() << ")";
  }
  void TearDown() override {
    if (reservation_ != nullptr) VirtualFree(reservation_, 0, MEM_RELEASE);
  }
  static std::uintptr_t base() { return place_.base; }

 private:
  static inline ImagePlace place_{};
  void* reservation_ = nullptr;
};

// A fresh folder with DynPlugins in it, a fresh simulated host, the module loaded.
class HostProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    SimulatedHost::instance().reset();
    std::filesystem::create_directory(kRecordFolder);
  }
  // The plug-in, loaded where the image had to move.
  std::unique_ptr<LoadedPlugin> load() {
    auto loaded = std::make_unique<LoadedPlugin>(pluginPath().string());
    const auto loadedAt = reinterpret_cast<std::uintptr_t>(GetModuleHandleA("Quillmark.dll"));
    EXPECT_NE(loadedAt, 0u);
    EXPECT_NE(loadedAt, PreferredBaseTaken::base()) << "the image was not relocated";
    return loaded;
  }
  std::string recordFile() const { return simulation::readFileBytes(kRecordFilePath); }

  simulation::TempDirectory folder;
};

std::string expectedRecord(const std::vector<const ScriptLine*>& lines) {
  std::string out;
  for (const ScriptLine* line : lines) formatRecord(*line, out);
  return out;
}

// ---------------------------------------------------------------------------
// The host's floating-point environment.

struct FloatingPointEnvironment {
  std::uint16_t control;
  std::uint16_t status;
  std::uint16_t tag;  // 0xFFFF: the register stack is empty
  std::uint32_t mxcsr;
};

FloatingPointEnvironment readEnvironment() {
  // fnstenv's 28 bytes in the 32-bit layout: control, status and tag words
  // each in the low half of a 32-bit slot. fnstenv masks every exception, so
  // fldenv puts the host's control word straight back.
  std::uint32_t env[7];
  std::uint32_t mxcsr;
  asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(env));
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  return {static_cast<std::uint16_t>(env[0]), static_cast<std::uint16_t>(env[1]),
          static_cast<std::uint16_t>(env[2]), mxcsr};
}

// Sets the host's settings with every status flag clear; the destructor
// restores what the program had.
class HostSettings {
 public:
  HostSettings(std::uint16_t control, std::uint32_t mxcsr) {
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(saved_));
    asm volatile("stmxcsr %0" : "=m"(savedMxcsr_));
    asm volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(control), "m"(mxcsr));
  }
  ~HostSettings() {
    asm volatile("fnclex\n\tfldenv %0\n\tldmxcsr %1" : : "m"(saved_), "m"(savedMxcsr_));
  }
  HostSettings(const HostSettings&) = delete;
  HostSettings& operator=(const HostSettings&) = delete;

 private:
  std::uint32_t saved_[7];
  std::uint32_t savedMxcsr_;
};

struct HostFloatingPoint {
  const char* name;
  std::uint16_t
      control;          // x87 control word: bits 0-5 mask exceptions, 8-9 precision, 10-11 rounding
  std::uint32_t mxcsr;  // bits 7-12 mask exceptions, 13-14 rounding
};

class FloatingPointTest : public HostProcessTest,
                          public testing::WithParamInterface<HostFloatingPoint> {};

// The 32-bit emulation here does not deliver x87 exceptions, it only sets the
// status flags; so each check reads them, fails on a flag whose exception the
// host unmasked, and clears them for the next call. The register stack is
// left empty by the host and must be found empty.
TEST_P(FloatingPointTest, TheHostsEnvironmentIsLeftAsItWas) {
  const HostFloatingPoint host = GetParam();
  const HostSettings settings(host.control, host.mxcsr);
  constexpr std::uint16_t kExceptionFlags = 0x3F;
  const std::uint16_t unmasked = static_cast<std::uint16_t>(~host.control & kExceptionFlags);
  const auto check = [&](const char* after) {
    const FloatingPointEnvironment now = readEnvironment();
    EXPECT_EQ(now.control, host.control) << "after " << after;
    EXPECT_EQ(now.status & unmasked, 0)
        << "after " << after << ": status word " << std::hex << now.status;
    EXPECT_EQ(now.status & 0x3800, 0) << "after " << after << ": the stack top moved";
    EXPECT_EQ(now.tag, 0xFFFF) << "after " << after << ": the register stack is not empty";
    EXPECT_EQ(now.mxcsr, host.mxcsr) << "after " << after;
    asm volatile("fnclex");
  };
  check("setting up");
  auto loaded = load();
  check("LoadLibrary");
  for (const tests::NumberPattern& pattern : tests::numberPatterns()) {
    SCOPED_TRACE(pattern.name);
    const tests::PatternOutcome outcome = tests::runPatternRound(*loaded, pattern, check);
    EXPECT_EQ(outcome.text, std::to_string(pattern.truncated));
    EXPECT_EQ(outcome.firstParameter, pattern.truncated);
  }
  loaded->titleScreen();
  check("onInitTitleScreen");
  loaded->exit();
  check("onExit");
  loaded->unload();
  check("FreeLibrary");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FloatingPointTest,
    testing::Values(
        // Invalid operation, zero divide and overflow trap; 53-bit precision.
        HostFloatingPoint{"Trapping", 0x1332, 0x0000},
        HostFloatingPoint{"DoublePrecision", 0x027F, 0x1F80},
        HostFloatingPoint{"ExtendedPrecision", 0x037F, 0x0000},
        HostFloatingPoint{"SinglePrecision", 0x007F, 0x1F80},
        // Nothing masked, not even precision; rounding up, and toward zero in SSE.
        HostFloatingPoint{"NothingMaskedRoundingUp", 0x0B40, 0x6000}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Stack alignment and the registers a callee must keep.

constexpr std::uint32_t kEbx = 0xB0B0B0B1, kEsi = 0x51515152, kEdi = 0xD1D1D1D3, kEbp = 0xEB0EB0E4;
constexpr std::uint32_t kDirectionFlag = 1u << 10;

CallObservation callAt(std::uint32_t stackOffset, const void* function, std::uint32_t first = 0,
                       std::uint32_t second = 0) {
  CallPlan plan{};
  plan.function = reinterpret_cast<std::uint32_t>(function);
  plan.arguments[0] = first;
  plan.arguments[1] = second;
  // The callee's ESP is the 16-byte boundary less padding, less 16 bytes
  // pushed and the return address.
  plan.padding = (12u - stackOffset) & 15u;
  plan.ebx = kEbx;
  plan.esi = kEsi;
  plan.edi = kEdi;
  plan.ebp = kEbp;
  CallObservation observation{};
  callPlanned(&plan, &observation);
  return observation;
}

class StackOffsetTest : public HostProcessTest,
                        public testing::WithParamInterface<std::uint32_t> {};

TEST_P(StackOffsetTest, PlannedCallsEnterWithThatOffset) {
  const CallObservation seen = callAt(GetParam(), reinterpret_cast<void*>(&entryStackPointer));
  EXPECT_EQ(seen.eax % 16, GetParam());
}

// Every callback at this offset, along paths that reach the host routines,
// the record file and the title-screen reset.
TEST_P(StackOffsetTest, EveryCallbackKeepsWhatTheHostOwns) {
  auto loaded = load();
  const PluginExports& x = loaded->exports();
  std::uint32_t fs0;
  asm volatile("movl %%fs:0, %0" : "=r"(fs0));
  const std::string longText(300, 'x');
  const std::string rawText = std::string(25, ' ') + longText;
  const CommentData start = commentData("quillmark_start_record");
  const CommentData append = commentData("quillmark_append_string");
  const CommentData number = commentData("quillmark_append_number", 1, -7.9);
  const CommentData param = commentData("quillmark_add_param", 2, 1.0, 42.0);
  const CommentData arm = commentData("quillmark_overwrite_next");
  const CommentData unknown = commentData("not_a_command");
  ScriptLine line = simulation::scriptLine(101, "before", {0, 0});

  struct Call {
    const char* name;
    const void* function;
    const void* first;
    const void* second;
  };
  const Call calls[] = {
      {"onInitTitleScreen", reinterpret_cast<const void*>(x.onInitTitleScreen), nullptr, nullptr},
      {"onComment start", reinterpret_cast<const void*>(x.onComment), "", &start},
      {"onComment append", reinterpret_cast<const void*>(x.onComment), rawText.c_str(), &append},
      {"onComment number", reinterpret_cast<const void*>(x.onComment), "", &number},
      {"onComment param", reinterpret_cast<const void*>(x.onComment), "", &param},
      {"onComment unknown", reinterpret_cast<const void*>(x.onComment), "", &unknown},
      {"onComment arm", reinterpret_cast<const void*>(x.onComment), "", &arm},
      {"onEventCommand", reinterpret_cast<const void*>(x.onEventCommand), &line, nullptr},
      {"onExit", reinterpret_cast<const void*>(x.onExit), nullptr, nullptr},
  };
  for (const Call& call : calls) {
    const CallObservation seen =
        callAt(GetParam(), call.function, reinterpret_cast<std::uint32_t>(call.first),
               reinterpret_cast<std::uint32_t>(call.second));
    SCOPED_TRACE(call.name);
    EXPECT_EQ(seen.ebx, kEbx);
    EXPECT_EQ(seen.esi, kEsi);
    EXPECT_EQ(seen.edi, kEdi);
    EXPECT_EQ(seen.ebp, kEbp);
    EXPECT_EQ(seen.fs0, fs0) << "the SEH chain head changed";
    EXPECT_EQ(seen.eflags & kDirectionFlag, 0u) << "the direction flag was left set";
    EXPECT_EQ(seen.espAfterCall, seen.espBeforeCall) << "a cdecl callee popped its arguments";
  }
  EXPECT_EQ(readHostString(line.stringParameter), longText + "-7");
  EXPECT_EQ(simulation::parameterValues(line.parameters, line.parameterCount),
            (std::vector<std::int32_t>{42, 0}));
  EXPECT_EQ(recordFile(), expectedRecord({&line}));
}

// The 32-bit Windows ABI promises only 4-byte alignment.
INSTANTIATE_TEST_SUITE_P(EspModulo16, StackOffsetTest, testing::Values(0u, 4u, 8u, 12u));

// ---------------------------------------------------------------------------
// Other threads and a small stack.

// A thread that runs one piece of work at a time, when asked, and waits.
class CallThread {
 public:
  CallThread() : thread_([this] { loop(); }) {}
  ~CallThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Runs work on this thread and returns when it is done.
  void run(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    work_ = std::move(work);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !work_; });
  }
  DWORD id() {
    DWORD threadId = 0;
    run([&] { threadId = GetCurrentThreadId(); });
    return threadId;
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || work_; });
      if (stopping_) return;
      work_();
      work_ = nullptr;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool stopping_ = false;
  std::thread thread_;
};

TEST_F(HostProcessTest, CallsAlternateBetweenTwoThreadsThatDidNotLoadIt) {
  auto loaded = load();
  const LoadedPlugin& x = *loaded;
  CallThread threads[2];
  ASSERT_NE(threads[0].id(), GetCurrentThreadId());
  ASSERT_NE(threads[1].id(), GetCurrentThreadId());
  ScriptLine first = simulation::scriptLine(101, "first", {1});
  ScriptLine second = simulation::scriptLine(102, "second", {2, 3});
  std::vector<std::function<void()>> calls{
      [&] { x.comment("quillmark_start_record"); },
      [&] { x.event(first); },
      [&] {
        x.comment("0123456789012345678901234changed", commentData("quillmark_append_string"));
      },
      [&] { x.comment("quillmark_set_index", 1, 1.0); },
      [&] { x.comment("quillmark_add_param", 1, 9.0); },
      [&] { x.comment("quillmark_overwrite_next"); },
      [&] { x.event(second); },
      [&] { x.exit(); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) threads[i % 2].run(calls[i]);
  EXPECT_EQ(readHostString(second.stringParameter), "changed");
  EXPECT_EQ(simulation::parameterValues(second.parameters, second.parameterCount),
            (std::vector<std::int32_t>{9, 3}));
  EXPECT_EQ(recordFile(), expectedRecord({&first, &second}));
}

// A stack of exactly kSmallStack bytes with a no-access page below it, made
// here because Wine gives every thread at least 1 MiB whatever is asked for.
// The thread's stack limits in its TEB are moved to it while it is in use.
class SmallStack {
 public:
  static constexpr std::size_t kSmallStack = 64 * 1024;
  static constexpr std::size_t kGuard = 4096;
  static constexpr unsigned char kUnused = 0xCD;

  SmallStack() {
    memory_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, kGuard + kSmallStack, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(memory_, kGuard, PAGE_NOACCESS, &old);
    std::memset(memory_ + kGuard, kUnused, kSmallStack);
  }
  ~SmallStack() { VirtualFree(memory_, 0, MEM_RELEASE); }
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  // Runs work on this stack, on the calling thread.
  void run(const std::function<void()>& work) {
    NT_TIB* tib;  // the TEB starts with the TIB, which holds its own address at fs:[0x18]
    asm("movl %%fs:0x18, %0" : "=r"(tib));
    void* const base = tib->StackBase;
    void* const limit = tib->StackLimit;
    tib->StackBase = memory_ + kGuard + kSmallStack;
    tib->StackLimit = memory_ + kGuard;
    runOnStack([](void* w) { (*static_cast<const std::function<void()>*>(w))(); },
               const_cast<std::function<void()>*>(&work), memory_ + kGuard + kSmallStack);
    tib->StackBase = base;
    tib->StackLimit = limit;
  }

  // The deepest the stack was used, in bytes.
  std::size_t used() const {
    std::size_t unused = 0;
    while (unused < kSmallStack && memory_[kGuard + unused] == kUnused) ++unused;
    return kSmallStack - unused;
  }

 private:
  unsigned char* memory_ = nullptr;
};

TEST_F(HostProcessTest, AScenarioRunsOnA64KiBStack) {
  auto loaded = load();
  const LoadedPlugin& x = *loaded;
  const std::string longText(5000, 'q');
  const std::string rawText = std::string(25, ' ') + longText;
  std::vector<std::int32_t> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i) - 500;
  ScriptLine line = simulation::scriptLine(101, std::string(5000, 's'), values);

  CallThread thread;
  SmallStack stack;
  thread.run([&] {
    stack.run([&] {
      x.comment("quillmark_start_record");
      x.comment(rawText.c_str(), commentData("quillmark_append_string"));
      x.comment("quillmark_append_number", 1, 5000.0);
      x.comment("quillmark_add_param", 2, 1000.0, -1.0);
      x.comment("quillmark_overwrite_next");
      x.event(line);
      x.titleScreen();
      x.exit();
    });
  });
  EXPECT_GT(stack.used(), 0u) << "the calls did not run on the small stack";
  RecordProperty("stackBytesUsed", static_cast<int>(stack.used()));
  EXPECT_EQ(readHostString(line.stringParameter), longText + "5000");
  values.back() = -1;
  EXPECT_EQ(simulation::parameterValues(line.parameters, line.parameterCount), values);
  const std::string record = recordFile();
  EXPECT_EQ(record, expectedRecord({&line}));
  EXPECT_GT(record.size(), 10000u);
}

// ---------------------------------------------------------------------------
// Memory running out inside a call.

// Reserves every free range of the address space it can, largest first, so
// that nothing more can be allocated anywhere in the process until it is
// destroyed. Nothing here allocates from a heap while it holds them.
class AddressSpaceTaken {
 public:
  AddressSpaceTaken() {
    for (std::size_t size = std::size_t{1} << 30; size >= 64 * 1024; size /= 2) {
      while (count_ < kRanges) {
        void* range = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!range) break;
        ranges_[count_++] = range;
      }
    }
  }
  ~AddressSpaceTaken() {
    while (count_ > 0) VirtualFree(ranges_[--count_], 0, MEM_RELEASE);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

 private:
  static constexpr std::size_t kRanges = 4096;
  void* ranges_[kRanges] = {};
  std::size_t count_ = 0;
};

// The DLL's runtime throws when its allocation fails, and the export catches
// it: the call returns to the host, the command is abandoned, and the plug-in
// goes on working once memory is back. The text is far larger than anything
// the heap holds free, so its copy needs new address space.
TEST_F(HostProcessTest, MemoryRunningOutInACallIsContainedThere) {
  auto loaded = load();
  const LoadedPlugin& x = *loaded;
  const std::string rawText = std::string(25, ' ') + std::string(64 * 1024 * 1024, 'q');
  bool returned = false;
  {
    auto taken = std::make_unique<AddressSpaceTaken>();
    x.comment(rawText.c_str(), commentData("quillmark_append_string"));
    returned = true;
  }
  EXPECT_TRUE(returned);
  x.comment((std::string(25, ' ') + "back").c_str(), commentData("quillmark_append_string"));
  x.comment("quillmark_overwrite_next");
  ScriptLine line = simulation::scriptLine(101, "as it was", {1});
  x.event(line);
  EXPECT_EQ(readHostString(line.stringParameter), "back")
      << "the failed append left nothing behind, and the next one worked";
}

// ---------------------------------------------------------------------------
// The record file, however the host's process ends. Each way runs in a child
// process: this program, started again with --end=<way>.

struct ProcessEnd {
  const char* name;
  const char* argument;
};

// The lines each child records.
std::vector<ScriptLine> childLines() {
  return {simulation::scriptLine(101, "first line", {1, 2}),
          simulation::scriptLine(401, "second\nline", {-3})};
}

int runChild(std::string_view way) {
  SimulatedHost::instance().reset();
  // Never deleted on the ways that end the process with the module loaded.
  auto* plugin = new LoadedPlugin(pluginPath().string());
  plugin->comment("quillmark_start_record");
  std::vector<ScriptLine> lines = childLines();
  for (ScriptLine& line : lines) plugin->event(line);
  if (way == "exit-then-ExitProcess") {
    plugin->exit();
    ExitProcess(0);
  } else if (way == "ExitProcess") {
    ExitProcess(0);
  } else if (way == "FreeLibrary") {
    delete plugin;
    return 0;
  }
  return 3;
}

class ProcessEndTest : public HostProcessTest, public testing::WithParamInterface<ProcessEnd> {};

TEST_P(ProcessEndTest, TheRecordFileIsComplete) {
  char executable[MAX_PATH];
  GetModuleFileNameA(nullptr, executable, MAX_PATH);
  std::string commandLine = std::string("\"") + executable + "\" --end=" + GetParam().argument;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(executable, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << "error " << GetLastError();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
  std::vector<ScriptLine> lines = childLines();
  EXPECT_EQ(recordFile(), expectedRecord({&lines[0], &lines[1]}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ProcessEndTest,
                         testing::Values(ProcessEnd{"OnExitThenExitProcess",
                                                    "exit-then-ExitProcess"},
                                         ProcessEnd{"ExitProcessAlone", "ExitProcess"},
                                         ProcessEnd{"FreeLibraryAlone", "FreeLibrary"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  constexpr std::string_view kEnd = "--end=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kEnd)) {
    return quillmark::runChild(std::string_view(argv[1]).substr(kEnd.size()));
  }
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new quillmark::PreferredBaseTaken);
  return RUN_ALL_TESTS();
}
