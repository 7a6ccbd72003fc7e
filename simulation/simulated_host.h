// The simulated host that the harness, the tests, the benchmarks and the fuzz
// target run a plug-in on: memory below 4 GiB for host strings and parameter
// arrays, and the host's two string routines at fixed entry points. Small
// stubs at the entry points lead to routines that record every call, so the
// plug-in's real call path is what runs; on i386 the stubs capture EAX, EDX
// and ECX themselves, which checks the register convention as the compiler
// emitted it. On a sanitizer build the
// bytes around each host string and parameter array are poisoned, so a read or
// write beyond them is reported at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_address.h"

namespace quillmark::simulation {

// Where the simulated host offers its two string routines: the entry points a
// plug-in must be built for to run on it. The build defines both, from the
// test hosts' entry points.
inline constexpr std::uintptr_t kSimulatedReleaseStringEntry =
    QUILLMARK_SIMULATED_RELEASE_STRING_ENTRY;
inline constexpr std::uintptr_t kSimulatedSetStringEntry = QUILLMARK_SIMULATED_SET_STRING_ENTRY;

enum class HostRoutine { release, set };

struct HostRoutineCall {
  HostRoutine routine;
  HostAddress* field;
  HostAddress fieldBefore;  // what the field held when the routine was entered
  std::string bytes;        // set: the bytes handed over
  std::int32_t count;       // set: the byte count handed over
};

class SimulatedHost {
 public:
  // The one simulated host of the process; installs the stubs on first use.
  static SimulatedHost& instance();

  // Forgets every call and frees every host string and array.
  void reset();

  // A host string holding exactly these bytes (with a NUL after them that no
  // reader may rely on, poisoned); 0 for the empty string when emptyIsNull.
  HostAddress makeString(std::string_view bytes, bool emptyIsNull = true);

  // A parameter array with kGuardWords guard words on each side (poisoned).
  HostAddress makeParameters(std::span<const std::int32_t> values);
  static constexpr std::size_t kGuardWords = 4;
  static constexpr std::uint32_t kGuardValue = 0xA5A5A5A5u;
  // REQUIRES: parameters came from makeParameters with count values.
  bool guardsIntact(HostAddress parameters, std::size_t count) const;

  // Raw memory below 4 GiB, 8-byte aligned.
  void* allocate(std::size_t bytes);

  const std::vector<HostRoutineCall>& calls() const { return calls_; }
  // True while one of the host routines runs: a test that makes the plug-in's
  // allocations fail leaves the host's own alone.
  bool inRoutine() const { return inRoutine_; }
  void recordRelease(HostAddress* field);
  void recordSet(HostAddress* field, const char* bytes, std::int32_t count);

 private:
  SimulatedHost();
  std::byte* arena_ = nullptr;
  std::size_t arenaSize_ = 0;
  std::size_t arenaUsed_ = 0;
  std::vector<HostRoutineCall> calls_;
  bool inRoutine_ = false;
};

// On a sanitizer build, bytes that no reader may touch: any access to them is
// reported where it happens, until they are unpoisoned. No effect on other builds.
void poison(const void* p, std::size_t bytes);
void unpoison(const void* p, std::size_t bytes);

// The parameter values of a line, read in place.
std::vector<std::int32_t> parameterValues(HostAddress parameters, std::int32_t count);

}  // namespace quillmark::simulation
