// Calls into the host's string routines in the browser build, where the host
// is linked with the plug-in and provides them as functions by name.
#include "host/host_routines.h"
#include "host/linked_host_routines.h"

namespace quillmark {

void releaseHostString(HostAddress* field) {
  quillmarkLinkedReleaseHostString(field);
}

void setHostString(HostAddress* field, const char* bytes, std::int32_t count) {
  quillmarkLinkedSetHostString(field, bytes, count);
}

}  // namespace quillmark
