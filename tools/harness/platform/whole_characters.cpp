// Where UTF-8 may be cut between writes.
#include "tools/harness/platform/whole_characters.h"

namespace quillmark::harness {

std::size_t wholeUtf8Length(std::string_view bytes) {
  constexpr std::size_t kLongestSequence = 4;
  // The last byte that is no continuation byte, within a sequence's reach.
  for (std::size_t back = 1; back <= kLongestSequence && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0u) == 0x80u) continue;
    const std::size_t needed = byte >= 0xF0 && byte <= 0xF4   ? 4
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xC2 && byte <= 0xDF ? 2
                                                              : 1;
    return needed > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace quillmark::harness
