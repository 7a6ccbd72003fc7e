// The harness's text: the script's escapes, in which scripts are read and the
// transcript shows bytes, blank trimming, and how a comment's number is shown.
#pragma once

#include <string>
#include <string_view>

namespace quillmark::host {

// The blanks that separate words in a script line and a comment's parameters.
inline constexpr std::string_view kBlanks = " \t";

// The text without the blanks at either end.
std::string_view trimBlanks(std::string_view text);

// Appends bytes in the script's escapes: printable ASCII as it is, \" \\ \n \r
// \t \0 and \xHH for everything else; double quotes escaped only when
// escapeQuotes.
void appendEscaped(std::string& out, std::string_view bytes, bool escapeQuotes);

// The bytes in double quotes, in the script's escapes.
std::string quotedBytes(std::string_view bytes);

// Decimal text of a comment parameter's number, the shortest that reads back
// as the same double: plain digits where they are no longer than 21 characters
// (100000, 0.001), else the exponent form (1e+300); "inf", "-inf", "nan".
std::string numberText(double value);

}  // namespace quillmark::host
