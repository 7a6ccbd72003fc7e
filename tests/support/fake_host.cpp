// The fake host's memory and its string routines behind stubs at the entry points.
#include "support/fake_host.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "host/host_routines.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// QUILLMARK_ADDRESS_SANITIZER is defined when either GCC's __SANITIZE_ADDRESS__ or Clang's
// address_sanitizer feature reports AddressSanitizer. Only then do poison and unpoison call into
// the sanitizer.
#define QUILLMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMARK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QUILLMARK_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace quillmark::testing {
namespace {

// 256 << 20 is 268435456 bytes, 256 MiB, mapped once and reused across tests by reset.
constexpr std::size_t kArenaSize = std::size_t{256} << 20;
// One page holds both stubs. The constructor's static_asserts check that the first entry is
// aligned to it and that the second stub still has 32 bytes of room.
constexpr std::size_t kStubPageSize = 4096;

void* mapBelow4GiB(std::size_t bytes) {
#if defined(_WIN32)
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::runtime_error("fake host: cannot allocate its arena");
  return p;
#else
  // On Linux, MAP_32BIT asks for an address that fits in 32 bits, so arena pointers can be handed
  // out as host addresses. MAP_NORESERVE keeps the 256 MiB from being reserved up front.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("fake host: cannot map its arena below 4 GiB");
  return p;
#endif
}

// The page must land exactly at the host routines' fixed entry address, so that the plug-in's
// calls to those addresses run the stubs. Any other returned address counts as failure.
std::byte* mapStubPage(std::uintptr_t address) {
#if defined(_WIN32)
  void* p = VirtualAlloc(reinterpret_cast<void*>(address), kStubPageSize, MEM_RESERVE | MEM_COMMIT,
                         PAGE_EXECUTE_READWRITE);
  if (p != reinterpret_cast<void*>(address)) {
    throw std::runtime_error("fake host: cannot map the host routine entry points");
  }
#else
  // MAP_FIXED_NOREPLACE fails instead of replacing a mapping that is already there. The page is
  // writable for installStubs and executable for the plug-in's calls.
  void* p =
      mmap(reinterpret_cast<void*>(address), kStubPageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p != reinterpret_cast<void*>(address)) {
    throw std::runtime_error("fake host: cannot map the host routine entry points");
  }
#endif
  return static_cast<std::byte*>(p);
}

constexpr std::size_t roundedUp(std::size_t bytes) {
  // Rounds up to a multiple of 8: 0 stays 0, 13 becomes 16, and 16 stays 16.
  return (bytes + 7) & ~std::size_t{7};
}

// The guard words are read past the sanitizer, since they are poisoned.
__attribute__((no_sanitize("address"))) std::uint32_t readGuard(const std::uint32_t* word) {
  // The volatile read keeps the compiler from dropping or merging the load of a guard word.
  return *static_cast<const volatile std::uint32_t*>(word);
}

// Both writers advance the cursor they are given, so successive calls lay instruction bytes back
// to back.
void putBytes(std::byte*& at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) *at++ = std::byte{b};
}

template <typename T>
void putValue(std::byte*& at, T value) {
  // memcpy is used because the cursor is generally not aligned for T.
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

#if defined(__i386__)
// What the stubs found in EAX, EDX and ECX on entry.
struct CapturedRegisters {
  std::uint32_t eax, edx, ecx;
};
// The stubs store into this global by absolute address, so it needs a fixed address and no
// thread-local storage.
CapturedRegisters captured;

// The stubs jump rather than call, so this returns straight to the plug-in's call site.
void releaseFromRegisters() {
  FakeHost::instance().recordRelease(reinterpret_cast<HostAddress*>(captured.eax));
}

// Register convention read here: EAX holds the field, EDX the bytes and ECX the count.
void setFromRegisters() {
  FakeHost::instance().recordSet(reinterpret_cast<HostAddress*>(captured.eax),
                                 reinterpret_cast<const char*>(captured.edx),
                                 static_cast<std::int32_t>(captured.ecx));
}

// mov [eax slot], eax; mov [edx slot], edx; mov [ecx slot], ecx; jmp target
void writeStub(std::byte* at, void (*target)()) {
  std::byte* p = at;
  // A3 stores EAX to an absolute address.
  putBytes(p, {0xA3});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.eax));
  // 89 15 and 89 0D store EDX and ECX to absolute addresses. With the jump, the stub is 5+6+6+5 =
  // 22 bytes, within the 32 bytes reserved.
  putBytes(p, {0x89, 0x15});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.edx));
  putBytes(p, {0x89, 0x0D});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.ecx));
  putBytes(p, {0xE9});
  // A rel32 jump is relative to the end of its own 4-byte operand. p points at that operand, so
  // next is p + 4. For example, next 0x1000 and target 0x2000 give 0x1000.
  const std::uint32_t next = reinterpret_cast<std::uint32_t>(p) + 4;
  putValue(p, reinterpret_cast<std::uint32_t>(target) - next);
}

void installStubs(std::byte* page) {
  writeStub(page, releaseFromRegisters);
  // The second stub sits at the same offset from the page start as the set entry is from the
  // release entry.
  writeStub(page + (kSetHostStringEntry - kReleaseHostStringEntry), setFromRegisters);
}
#else
// On other targets, the stubs leave the argument registers untouched, so plain functions with the
// routines' signatures receive the plug-in's arguments directly.
void releaseAsFunction(HostAddress* field) {
  FakeHost::instance().recordRelease(field);
}

void setAsFunction(HostAddress* field, const char* bytes, std::int32_t count) {
  FakeHost::instance().recordSet(field, bytes, count);
}

// movabs rax, target; jmp rax
void writeStub(std::byte* at, const void* target) {
  std::byte* p = at;
  // 48 B8 is movabs rax, imm64, and FF E0 is jmp rax. That makes 12 bytes per stub.
  putBytes(p, {0x48, 0xB8});
  putValue(p, reinterpret_cast<std::uint64_t>(target));
  putBytes(p, {0xFF, 0xE0});
}

void installStubs(std::byte* page) {
  writeStub(page, reinterpret_cast<const void*>(&releaseAsFunction));
  writeStub(page + (kSetHostStringEntry - kReleaseHostStringEntry),
            reinterpret_cast<const void*>(&setAsFunction));
}
#endif

}  // namespace

FakeHost& FakeHost::instance() {
  // The host is built on the first call, so the stub page and the arena are mapped the first time
  // any test reaches the host. A mapping failure throws from that call.
  static FakeHost host;
  return host;
}

FakeHost::FakeHost() {
  static_assert(kSetHostStringEntry > kReleaseHostStringEntry &&
                kSetHostStringEntry - kReleaseHostStringEntry + 32 <= kStubPageSize);
  static_assert(kReleaseHostStringEntry % kStubPageSize == 0);
  installStubs(mapStubPage(kReleaseHostStringEntry));
  arena_ = static_cast<std::byte*>(mapBelow4GiB(kArenaSize));
  arenaSize_ = kArenaSize;
}

void FakeHost::reset() {
  // Swapping with an empty vector releases the capacity as well as the elements.
  std::vector<HostRoutineCall>().swap(calls_);
  // Only the used prefix can carry poison, so unpoisoning it readies the whole arena for reuse.
  // All earlier host addresses then refer to memory that will be handed out again.
  unpoison(arena_, arenaUsed_);
  arenaUsed_ = 0;
}

void* FakeHost::allocate(std::size_t bytes) {
  const std::size_t rounded = roundedUp(bytes);
  // Comparing against the remaining space avoids the overflow that arenaUsed_ + rounded could
  // cause. For example, 5 bytes take 8.
  if (rounded > arenaSize_ - arenaUsed_) throw std::bad_alloc();
  void* p = arena_ + arenaUsed_;
  arenaUsed_ += rounded;
  return p;
}

HostAddress FakeHost::makeString(std::string_view bytes, bool emptyIsNull) {
  // An empty string with emptyIsNull gives host address 0 and allocates nothing.
  if (bytes.empty() && emptyIsNull) return 0;
  // Layout: a 4-byte length, the bytes, then a NUL, and the returned address is just past the
  // length. For "abc", used is 7, 8 bytes are taken, and poison covers offset 7 up to 8.
  const std::size_t used = sizeof(std::uint32_t) + bytes.size();
  auto* block = static_cast<char*>(allocate(used + 1));
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, bytes.data(), bytes.size());
  block[used] = '\0';
  poison(block + used, roundedUp(used + 1) - used);
  return hostAddressOf(block + sizeof length);
}

HostAddress FakeHost::makeParameters(std::span<const std::int32_t> values) {
  // kGuardWords of kGuardValue go before and after the values. With 3 values, the block holds 3 +
  // 2*kGuardWords words.
  const std::size_t words = values.size() + 2 * kGuardWords;
  auto* block = static_cast<std::uint32_t*>(allocate(words * sizeof(std::uint32_t)));
  for (std::size_t i = 0; i < words; ++i) block[i] = kGuardValue;
  if (!values.empty()) {
    std::memcpy(block + kGuardWords, values.data(), values.size() * sizeof(std::int32_t));
  }
  poison(block, kGuardWords * sizeof(std::uint32_t));
  // The trailing poison covers the guard words after the values plus any padding up to the 8-byte
  // boundary that allocate rounded to.
  poison(block + kGuardWords + values.size(),
         roundedUp(words * sizeof(std::uint32_t)) -
             (kGuardWords + values.size()) * sizeof(std::uint32_t));
  return hostAddressOf(block + kGuardWords);
}

bool FakeHost::guardsIntact(HostAddress parameters, std::size_t count) const {
  const std::uint32_t* values = hostPointer<const std::uint32_t>(parameters);
  // Guard i sits i words before the values and, for the trailing side, i - 1 words past values +
  // count. So count must equal the number passed to makeParameters.
  for (std::size_t i = 1; i <= kGuardWords; ++i) {
    if (readGuard(values - i) != kGuardValue) return false;
    if (readGuard(values + count + i - 1) != kGuardValue) return false;
  }
  return true;
}

void FakeHost::recordRelease(HostAddress* field) {
  inRoutine_ = true;
  // The call is logged with the field's old value before the field is cleared to 0.
  calls_.push_back({HostRoutine::release, field, *field, {}, 0});
  *field = 0;
  inRoutine_ = false;
}

void FakeHost::recordSet(HostAddress* field, const char* bytes, std::int32_t count) {
  inRoutine_ = true;
  // A negative count copies no bytes, but the raw count is still recorded.
  const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
  calls_.push_back({HostRoutine::set, field, *field, std::string(bytes, size), count});
  *field = makeString(std::string_view(bytes, size), false);
  inRoutine_ = false;
}

void poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(QUILLMARK_ADDRESS_SANITIZER)
  __asan_poison_memory_region(p, bytes);
#endif
}

void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(QUILLMARK_ADDRESS_SANITIZER)
  __asan_unpoison_memory_region(p, bytes);
#endif
}

std::vector<std::int32_t> parameterValues(HostAddress parameters, std::int32_t count) {
  const std::int32_t* values = hostPointer<const std::int32_t>(parameters);
  // A count of zero or less gives an empty vector without reading the parameters.
  return std::vector<std::int32_t>(values, values + (count > 0 ? count : 0));
}

}  // namespace quillmark::testing
