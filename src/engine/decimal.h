// Decimal text of 32-bit signed values: base 10, a minus sign for negatives,
// no plus sign, fill, leading zeros or grouping, no locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace quillmark {

inline void appendDecimal(std::string& out, std::int32_t value) {
  char digits[11];  // "-2147483648"
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace quillmark
