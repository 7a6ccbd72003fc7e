// The simulated host's memory and its string routines behind stubs at the entry points.
#include "simulation/simulated_host.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "simulation/host_memory.h"
#include "simulation/routine_stubs.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, Clang through __has_feature.
#define QUILLMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMARK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QUILLMARK_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace quillmark::simulation {
namespace {

constexpr std::size_t kArenaSize = std::size_t{256} << 20;
// Keeps every block 8-byte aligned: 13 becomes 16, and 16 stays 16.
constexpr std::size_t roundedUp(std::size_t bytes) {
  return (bytes + 7) & ~std::size_t{7};
}

// The guard words are read past the sanitizer, since they are poisoned.
__attribute__((no_sanitize("address"))) std::uint32_t readGuard(const std::uint32_t* word) {
  return *static_cast<const volatile std::uint32_t*>(word);
}

}  // namespace

// A function-local static, built on first use, which is when the stubs are installed.
SimulatedHost& SimulatedHost::instance() {
  static SimulatedHost host;
  return host;
}

SimulatedHost::SimulatedHost() {
  // The set stub must sit above the release stub, with 32 bytes of room inside the one page mapped
  // at the release entry.
  static_assert(kSimulatedSetStringEntry > kSimulatedReleaseStringEntry &&
                kSimulatedSetStringEntry - kSimulatedReleaseStringEntry + 32 <= kPageSize);
  static_assert(kSimulatedReleaseStringEntry % kPageSize == 0);
  installRoutineStubs(mapPageAt(kSimulatedReleaseStringEntry));
  // The arena is mapped once and never unmapped; reset only rewinds it.
  arena_ = static_cast<std::byte*>(mapBelow4GiB(kArenaSize));
  arenaSize_ = kArenaSize;
}

void SimulatedHost::reset() {
  // Swapping with an empty vector frees the capacity, not just the elements.
  std::vector<HostRoutineCall>().swap(calls_);
  // Old poison is lifted before rewinding, so later blocks laid over it are not reported.
  unpoison(arena_, arenaUsed_);
  arenaUsed_ = 0;
}

void* SimulatedHost::allocate(std::size_t bytes) {
  const std::size_t rounded = roundedUp(bytes);
  // Comparing against the space left cannot overflow; nothing is freed short of reset.
  if (rounded > arenaSize_ - arenaUsed_) throw std::bad_alloc();
  void* p = arena_ + arenaUsed_;
  arenaUsed_ += rounded;
  return p;
}

// Layout is a 4-byte length, the bytes, then a NUL, and the address returned points at the bytes.
// For "abcd" used is 8 and 9 bytes round to 16, so the 8 bytes from the NUL on are poisoned.
HostAddress SimulatedHost::makeString(std::string_view bytes, bool emptyIsNull) {
  if (bytes.empty() && emptyIsNull) return 0;
  const std::size_t used = sizeof(std::uint32_t) + bytes.size();
  auto* block = static_cast<char*>(allocate(used + 1));
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(block, &length, sizeof length);
  std::memcpy(block + sizeof length, bytes.data(), bytes.size());
  block[used] = '\0';
  poison(block + used, roundedUp(used + 1) - used);
  return hostAddressOf(block + sizeof length);
}

// For 3 values there are 11 words, 44 bytes rounded to 48; the first 16 bytes are poisoned, then
// the 20 bytes after the values: 4 guard words and 4 padding bytes.
HostAddress SimulatedHost::makeParameters(std::span<const std::int32_t> values) {
  const std::size_t words = values.size() + 2 * kGuardWords;
  auto* block = static_cast<std::uint32_t*>(allocate(words * sizeof(std::uint32_t)));
  for (std::size_t i = 0; i < words; ++i) block[i] = kGuardValue;
  // An empty span may have no data pointer to copy from.
  if (!values.empty()) {
    std::memcpy(block + kGuardWords, values.data(), values.size() * sizeof(std::int32_t));
  }
  poison(block, kGuardWords * sizeof(std::uint32_t));
  poison(block + kGuardWords + values.size(),
         roundedUp(words * sizeof(std::uint32_t)) -
             (kGuardWords + values.size()) * sizeof(std::uint32_t));
  return hostAddressOf(block + kGuardWords);
}

bool SimulatedHost::guardsIntact(HostAddress parameters, std::size_t count) const {
  const std::uint32_t* values = hostPointer<const std::uint32_t>(parameters);
  for (std::size_t i = 1; i <= kGuardWords; ++i) {
    // Reads values[-1] to values[-4] and values[count] to values[count+3].
    if (readGuard(values - i) != kGuardValue) return false;
    if (readGuard(values + count + i - 1) != kGuardValue) return false;
  }
  return true;
}

// The old field value is recorded before the field is zeroed; the held string's memory stays in
// the arena.
void SimulatedHost::recordRelease(HostAddress* field) {
  inRoutine_ = true;
  calls_.push_back({HostRoutine::release, field, *field, {}, 0});
  *field = 0;
  inRoutine_ = false;
}

void SimulatedHost::recordSet(HostAddress* field, const char* bytes, std::int32_t count) {
  inRoutine_ = true;
  // A negative count copies no bytes, but the count is recorded as handed in, so the rule check
  // can see it.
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

// Reads count values in place; a count of zero or less gives an empty vector.
std::vector<std::int32_t> parameterValues(HostAddress parameters, std::int32_t count) {
  const std::int32_t* values = hostPointer<const std::int32_t>(parameters);
  return std::vector<std::int32_t>(values, values + (count > 0 ? count : 0));
}

}  // namespace quillmark::simulation
