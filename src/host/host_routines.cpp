// Calls into the host's string routines at their entry points.
#include "host/host_routines.h"

namespace quillmark {

void releaseHostString(HostAddress* field) {
  reinterpret_cast<ReleaseHostStringRoutine>(kReleaseStringEntry)(field);
}

void setHostString(HostAddress* field, const char* bytes, std::int32_t count) {
  reinterpret_cast<SetHostStringRoutine>(kSetStringEntry)(field, bytes, count);
}

}  // namespace quillmark
