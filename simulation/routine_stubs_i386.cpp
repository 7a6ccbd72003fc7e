// The stubs of a 32-bit host: the routines take their arguments in EAX, EDX
// and ECX, so each stub stores the three registers before it jumps on. What
// the simulated host's structures is what the plug-in's compiled code put there.
#include "simulation/routine_stubs.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {
namespace {

// What the stubs found in EAX, EDX and ECX on entry.
struct CapturedRegisters {
  std::uint32_t eax, edx, ecx;
};
CapturedRegisters captured;

void releaseFromRegisters() {
  SimulatedHost::instance().recordRelease(reinterpret_cast<HostAddress*>(captured.eax));
}

void setFromRegisters() {
  SimulatedHost::instance().recordSet(reinterpret_cast<HostAddress*>(captured.eax),
                                      reinterpret_cast<const char*>(captured.edx),
                                      static_cast<std::int32_t>(captured.ecx));
}

// mov [eax slot], eax; mov [edx slot], edx; mov [ecx slot], ecx; jmp target
void writeStub(std::byte* at, void (*target)()) {
  std::byte* p = at;
  putBytes(p, {0xA3});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.eax));
  putBytes(p, {0x89, 0x15});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.edx));
  putBytes(p, {0x89, 0x0D});
  putValue(p, reinterpret_cast<std::uint32_t>(&captured.ecx));
  putBytes(p, {0xE9});
  const std::uint32_t next = reinterpret_cast<std::uint32_t>(p) + 4;
  putValue(p, reinterpret_cast<std::uint32_t>(target) - next);
}

}  // namespace

void installRoutineStubs(std::byte* page) {
  writeStub(page, releaseFromRegisters);
  writeStub(page + (kSimulatedSetStringEntry - kSimulatedReleaseStringEntry), setFromRegisters);
}

}  // namespace quillmark::simulation
