// The author's earlier record that the tests of the files a run writes plant
// where the harness must not write through it, and check byte for byte after.
#pragma once

namespace quillmark::harness {

inline constexpr const char* kEarlierRecord =
    "EventCommand type: 101\r\nString parameter: \"old\"\r\nNumber parameters:\r\n1: 0\r\n\r\n";

}  // namespace quillmark::harness
