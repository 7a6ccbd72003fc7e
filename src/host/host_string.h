// The host's counted 8-bit strings: a field holds the address of the first
// byte (null for the empty string) and the 4 bytes before it hold the length.
// These are the only conversions between host strings and plug-in strings;
// neither changes a byte.
#pragma once

#include <string>
#include <string_view>

#include "host/host_address.h"

namespace quillmark {

// The bytes of the host string in a field, read in place: the length word and
// exactly that many bytes, nothing else. Valid while the host keeps the string.
std::string_view hostStringView(HostAddress field);

// A plug-in copy of the host string in a field.
std::string readHostString(HostAddress field);

// Replaces the host string in *field with the bytes of text through the host's
// routines: release first (only when the field is not null), then set (only
// when text is not empty). Each routine is called at most once.
void assignHostString(HostAddress* field, std::string_view text);

}  // namespace quillmark
