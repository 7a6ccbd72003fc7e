// What the C++ library of the browser build's compiler lacks of C++20 and the
// sources use; included first in every file of that build only. Each piece
// stands aside as soon as the library has it. The numbers go through the C
// library's correctly rounded conversions (strtod, and printf's %e and %f);
// only the layout the standard prescribes is done here.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

// An array whose elements are left uninitialised, as the standard's own does.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}

}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
namespace quillmark_library_gaps {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

inline bool startsWithNoCase(const char* first, const char* last, const char* word) {
  for (; *word != '\0'; ++first, ++word) {
    if (first == last || (*first | 0x20) != *word) return false;
  }
  return true;
}

// How many characters from first the general format of from_chars matches:
// a sign, then "inf", "infinity", "nan", "nan(...)", or digits with a point
// and an exponent; 0 when none.
inline std::size_t matchedLength(const char* first, const char* last) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (startsWithNoCase(p, last, "infinity")) return static_cast<std::size_t>(p + 8 - first);
  if (startsWithNoCase(p, last, "inf")) return static_cast<std::size_t>(p + 3 - first);
  if (startsWithNoCase(p, last, "nan")) {
    p += 3;
    const char* q = p;
    if (q != last && *q == '(') {
      ++q;
      while (q != last && (isDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_'))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    return static_cast<std::size_t>(p - first);
  }
  bool digits = false;
  while (p != last && isDigit(*p)) ++p, digits = true;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && isDigit(*p)) ++p, digits = true;
  }
  if (!digits) return 0;
  if (p != last && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && isDigit(*q)) {
      while (q != last && isDigit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<std::size_t>(p - first);
}

// The shortest significant digits that read back as value, without trailing
// zeros, and the exponent of the first: value = d.ddd * 10^exponent.
// REQUIRES: value is finite and not zero.
inline void shortestDigits(double value, std::string& digits, int& exponent) {
  char text[40];
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  const char* p = text + (text[0] == '-' ? 1 : 0);
  digits.clear();
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

inline std::to_chars_result copyOut(char* first, char* last, const std::string& text) {
  if (static_cast<std::size_t>(last - first) < text.size()) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc{}};
}

// The shortest representation of value in fixed notation, or, when
// scientificToo, in whichever of fixed and scientific is shorter (fixed on a
// tie), as the standard's to_chars gives them.
inline std::string shortestText(double value, bool scientificToo) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  std::string digits;
  int exponent = 0;
  shortestDigits(value, digits, exponent);
  const int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= count - 1) {
    // Every candidate has as many characters: the one nearest the value, the
    // exact integer, is the one.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", value);
    fixed = text;
  } else if (exponent >= 0) {
    fixed = sign + digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    fixed = sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  if (!scientificToo) return fixed;
  std::string scientific = sign + digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  scientific += std::string(exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") +
                std::to_string(magnitude);
  return scientific.size() < fixed.size() ? scientific : fixed;
}

}  // namespace quillmark_library_gaps

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const size_t length = quillmark_library_gaps::matchedLength(first, last);
  if (length == 0) return {first, errc::invalid_argument};
  const string text(first, length);
  const double read = strtod(text.c_str(), nullptr);
  // Out of range: a number that overflows, or one that is not zero but
  // rounds to zero.
  const bool infinite = text.find_first_of("iI") != string::npos;
  const bool zero = text.find_first_of("123456789") == string::npos ||
                    text.find_first_of("123456789") > text.find_first_of("eE");
  if ((isinf(read) && !infinite) || (read == 0 && !zero)) {
    return {first + length, errc::result_out_of_range};
  }
  value = read;
  return {first + length, errc{}};
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  return quillmark_library_gaps::copyOut(first, last,
                                         quillmark_library_gaps::shortestText(value, true));
}

// Only the fixed format is asked for.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  return quillmark_library_gaps::copyOut(
      first, last, quillmark_library_gaps::shortestText(value, format != chars_format::fixed));
}

}  // namespace std
#endif

#include <algorithm>
#include <iterator>

#if !defined(__cpp_lib_ranges)
// Only the range algorithms the sources call, on whole ranges.
namespace std::ranges {

template <class Range, class Predicate>
bool all_of(Range&& range, Predicate predicate) {
  return std::all_of(std::begin(range), std::end(range), predicate);
}

}  // namespace std::ranges
#endif
