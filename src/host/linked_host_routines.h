// The host's two string routines as a host that links the plug-in into
// itself provides them: ordinary functions with C linkage, found by the
// linker. The browser build reaches them so, since WebAssembly code cannot be
// called at a numeric address: a function's address there is an index into a
// table of functions, not a place in memory.
#pragma once

#include <cstdint>

#include "host/host_address.h"

extern "C" {

// As releaseHostString: afterwards the field holds null. REQUIRES: *field is
// not null.
void quillmarkLinkedReleaseHostString(quillmark::HostAddress* field);

// As setHostString: afterwards the field holds a new host string with the
// host's own copy of the count bytes. REQUIRES: *field is null and count >= 1.
void quillmarkLinkedSetHostString(quillmark::HostAddress* field, const char* bytes,
                                  std::int32_t count);
}
