// Fuzz target: any sequence of event command lines, decoded from the input.
// The plug-in's record of them, read into a script by the harness's record
// reader and run, records the same bytes; and each line's string, as the
// transcript shows it, reads back as the same bytes.
//
// Format: lines, read from the front until the input ends; missing bytes read as 0.
//   code:       byte % 3: 0 one signed byte, 1 4 bytes, 2 an edge value (byte)
//   string:     a piece count byte, then each piece by its first byte b:
//               b < 32 a fragment (b), the record's own texts among them;
//               32 <= b < 64 fragment (b) repeated a 2-byte count of times;
//               b >= 64 the next b - 63 bytes of the input as they are
//   parameters: byte % 4: 0 none, 1 byte % 16 4-byte values, 2 a 2-byte count
//               of values from a 4-byte start and a 4-byte step, 3 byte % 16
//               edge values (byte each)
// Fragments and edge values are taken modulo their tables' sizes. Long
// strings and long parameter lists share a budget; past it they are cut short.
// fuzz/make-reader-seeds writes seeds in this format.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.h"
#include "engine/recorder.h"
#include "reader_checks.h"
#include "tools/harness/text/text.h"

namespace quillmark::fuzz {
namespace {

using namespace std::string_view_literals;

// The texts a string must be able to hold that random bytes seldom make: the
// record's own separators, the script's quote and escape characters, line
// ends, NUL, and bytes beyond ASCII that are text or are not.
constexpr std::array kFragments{
    record_text::kStringEndAndHeading,
    record_text::kLineEnd,
    record_text::kTypeLabel,
    record_text::kStringLabel,
    record_text::kParameterSeparator,
    "1: 7\r\n"sv,
    "\r\n\r\n"sv,
    "\""sv,
    "\n"sv,
    "\r"sv,
    "\0"sv,
    "\\"sv,
    "\\x4"sv,
    "\t"sv,
    " "sv,
    "#"sv,
    "\x81\x5c"sv,          // a double-byte character whose second byte is a backslash
    "\xe8\xa1\xa8"sv,      // a CJK character in UTF-8
    "\xf0\x9f\x98\x80"sv,  // four bytes of UTF-8
    "\xe3\x80\x80"sv,      // the ideographic space
    "\xef\xbb\xbf"sv,      // a byte order mark
    "\xe2\x80\xae"sv,      // right-to-left override
    "\xc2\x85"sv,          // a C1 control
    "\xc0\x80"sv,          // an overlong NUL
    "\xed\xa0\x80"sv,      // a surrogate
    "\xe8\xa1"sv,          // a sequence cut short
    "\xff"sv,
    "\x7f"sv,
    "x"sv,
};

constexpr std::array<std::int32_t, 8> kEdgeValues{
    0,   1,  -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
    101, 10, -10};

class LineInput : public ByteReader {
 public:
  using ByteReader::ByteReader;

  // Up to wanted, as far as the budget still allows; taken from it.
  std::size_t fromBudget(std::size_t wanted) {
    const std::size_t granted = std::min(wanted, budget_);
    budget_ -= granted;
    return granted;
  }

 private:
  std::size_t budget_ = std::size_t{64} << 10;
};

std::int32_t edgeValue(LineInput& in) {
  return kEdgeValues[in.byte() % kEdgeValues.size()];
}

std::int32_t code(LineInput& in) {
  switch (in.byte() % 3) {
    case 0:
      return static_cast<std::int8_t>(in.byte());
    case 1:
      return in.value<std::int32_t>();
    default:
      return edgeValue(in);
  }
}

std::string stringParameter(LineInput& in) {
  std::string out;
  for (std::size_t pieces = in.byte(); pieces > 0 && !in.empty(); --pieces) {
    const std::uint8_t b = in.byte();
    const std::string_view fragment = kFragments[b % kFragments.size()];
    if (b < 32) {
      out += fragment;
    } else if (b < 64) {
      const std::size_t times =
          in.fromBudget(fragment.size() * in.value<std::uint16_t>()) / fragment.size();
      for (std::size_t i = 0; i < times; ++i) out += fragment;
    } else {
      out += in.bytes(b - 63u);
    }
  }
  return out;
}

std::vector<std::int32_t> parameters(LineInput& in) {
  std::vector<std::int32_t> out;
  switch (in.byte() % 4) {
    case 0:
      break;
    case 1:
      for (std::size_t n = in.byte() % 16; n > 0; --n) out.push_back(in.value<std::int32_t>());
      break;
    case 2: {
      const std::size_t count =
          in.fromBudget(in.value<std::uint16_t>() * sizeof(std::int32_t)) / sizeof(std::int32_t);
      const auto start = in.value<std::uint32_t>();
      const auto step = in.value<std::uint32_t>();
      for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::int32_t>(start + step * static_cast<std::uint32_t>(i)));
      }
      break;
    }
    default:
      for (std::size_t n = in.byte() % 16; n > 0; --n) out.push_back(edgeValue(in));
      break;
  }
  return out;
}

// Whether text holds no control byte (below 0x20, or 0x7F) as it is: shown,
// it stays on its line of the transcript and draws nothing of its own.
bool noControlBytes(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The transcript's displays decoding a game's code page: the Japanese one,
// whose second bytes include the backslash, and a Western one.
const std::vector<harness::TextDisplay>& codePageDisplays() {
  static const std::vector<harness::TextDisplay> displays{harness::TextDisplay::decoding(932),
                                                          harness::TextDisplay::decoding(1252)};
  return displays;
}

// The transcript's ways of showing a string: each, put in double quotes in an
// event step, reads back as the same bytes. Text decoded from a code page is
// for reading only, and holds no control byte either.
void requireShownTextReadsBack(const std::string& bytes) {
  for (const harness::TextDisplay& display : codePageDisplays()) {
    require(noControlBytes(display.quoted(bytes)),
            "text decoded from a code page shows every control byte escaped");
  }
  const std::array shown{harness::TextDisplay().quoted(bytes),
                         harness::TextDisplay::escapingNonAscii().quoted(bytes),
                         harness::quotedBytes(bytes)};
  for (const std::string& text : shown) {
    require(noControlBytes(text), "shown text holds every control byte escaped: " + text);
    requireShownReadsBack(text, bytes);
  }
}

}  // namespace
}  // namespace quillmark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark::fuzz;
  LineInput in(data, size);
  std::vector<EventLineData> lines;
  while (!in.empty()) {
    EventLineData line;
    line.code = code(in);
    line.stringParameter = stringParameter(in);
    line.parameters = parameters(in);
    requireShownTextReadsBack(line.stringParameter);
    lines.push_back(std::move(line));
  }
  requireRoundTrip(recordOf(lines));
  return 0;
}
