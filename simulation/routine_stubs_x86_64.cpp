// The stubs of a 64-bit test host: the routines are ordinary C functions
// there, so each stub only jumps on.
#include "simulation/routine_stubs.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {
namespace {

void releaseAsFunction(HostAddress* field) {
  SimulatedHost::instance().recordRelease(field);
}

void setAsFunction(HostAddress* field, const char* bytes, std::int32_t count) {
  SimulatedHost::instance().recordSet(field, bytes, count);
}

// movabs rax, target; jmp rax
void writeStub(std::byte* at, const void* target) {
  std::byte* p = at;
  putBytes(p, {0x48, 0xB8});
  putValue(p, reinterpret_cast<std::uint64_t>(target));
  putBytes(p, {0xFF, 0xE0});
}

}  // namespace

void installRoutineStubs(std::byte* page) {
  writeStub(page, reinterpret_cast<const void*>(&releaseAsFunction));
  writeStub(page + (kSimulatedSetStringEntry - kSimulatedReleaseStringEntry),
            reinterpret_cast<const void*>(&setAsFunction));
}

}  // namespace quillmark::simulation
