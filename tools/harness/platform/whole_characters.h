// Where UTF-8 may be cut between writes, for the platform and the streams
// above it: a console that decodes each write on its own shows a character
// split between two writes as two faults.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark::harness {

// The length of bytes without the UTF-8 sequence cut short at its end, if it
// ends in one (a first byte of a longer sequence and fewer continuation bytes
// than it needs); any other bytes, valid UTF-8 or not, are whole. Allocates
// nothing: safe in a signal handler.
std::size_t wholeUtf8Length(std::string_view bytes);

}  // namespace quillmark::harness
