// The host routines of the browser build: the plug-in is linked with the
// simulated host and calls them by name (src/host/linked_host_routines.h), so
// no stub leads there.
#include "host/linked_host_routines.h"
#include "simulation/routine_stubs.h"
#include "simulation/simulated_host.h"

namespace quillmark::simulation {

void installRoutineStubs(std::byte*) {}

}  // namespace quillmark::simulation

extern "C" {

void quillmarkLinkedReleaseHostString(quillmark::HostAddress* field) {
  quillmark::simulation::SimulatedHost::instance().recordRelease(field);
}

void quillmarkLinkedSetHostString(quillmark::HostAddress* field, const char* bytes,
                                  std::int32_t count) {
  quillmark::simulation::SimulatedHost::instance().recordSet(field, bytes, count);
}
}
