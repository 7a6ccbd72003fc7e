// The system's null device, where the rules model opens its copy of the
// record file: the engine's own RecordFile marks it open, and nothing is kept.
#pragma once

namespace quillmark::harness {

extern const char* const kNullDevice;

}  // namespace quillmark::harness
