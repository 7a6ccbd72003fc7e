// Decimal text of 32-bit signed values: base 10, a minus sign for negatives,
// no plus sign, fill, leading zeros or grouping, no locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmark {

// The longest decimal text of a 32-bit signed value: "-2147483648".
inline constexpr std::size_t kMaxDecimalSize = 11;

inline void appendDecimal(std::string& out, std::int32_t value) {
  char digits[kMaxDecimalSize];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace quillmark
