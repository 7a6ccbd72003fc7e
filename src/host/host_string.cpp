// Reading and replacing host strings.
#include "host/host_string.h"

#include <cstdint>
#include <cstring>

#include "host/host_routines.h"

namespace quillmark {

// A null field is the empty string; otherwise the length is the 4-byte word just before the first
// byte.
std::string_view hostStringView(HostAddress field) {
  if (field == 0) return {};
  const char* first = hostPointer<const char>(field);
  std::uint32_t length;
  std::memcpy(&length, first - sizeof length, sizeof length);
  return {first, length};
}

std::string readHostString(HostAddress field) {
  return std::string(hostStringView(field));
}

void assignHostString(HostAddress* field, std::string_view text) {
  // Release comes first because setHostString requires a null field; an empty text leaves the
  // field null.
  if (*field != 0) releaseHostString(field);
  if (!text.empty()) setHostString(field, text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace quillmark
