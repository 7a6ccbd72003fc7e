// The table of code pages against the system's converters: every name of a
// row names its code page, every row opens, and each stand-in is a character
// the code page has in place of one it lacks.
#include "tools/harness/read/code_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tools/harness/platform/platform.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// Encodes one code point through appendUtf8, so that a page's decoding can be compared with a
// plain std::string.
std::string utf8Of(char32_t codePoint) {
  std::string out;
  appendUtf8(out, codePoint);
  return out;
}

TEST(CodePagesTest, EveryNameOfARowNamesItsCodePageAsAnAuthorMayWriteIt) {
  // Each row must be found under its bare number and under the cp, CP, windows- and Windows_
  // forms. A row numbered 1252 would be looked up as "1252", "cp1252", "CP1252", "windows-1252"
  // and "Windows_1252".
  for (const CodePageRow& row : codePageTable()) {
    const std::string number = std::to_string(row.number);
    for (const std::string& name :
         {number, "cp" + number, "CP" + number, "windows-" + number, "Windows_" + number}) {
      EXPECT_EQ(encodingNamed(name), row.number) << name;
    }
    // Each listed name is also tried upper-cased and with its hyphens turned into underscores, so
    // lookups must treat case and the two separators alike.
    for (const std::string_view name : row.names) {
      std::string upper(name);
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      std::string underscored(name);
      std::replace(underscored.begin(), underscored.end(), '-', '_');
      for (const std::string& spelling : {std::string(name), upper, underscored}) {
        EXPECT_EQ(encodingNamed(spelling), row.number) << spelling;
      }
    }
    // The name that encodingName gives a row must lead back to the same number.
    EXPECT_EQ(encodingNamed(encodingName(row.number)), row.number);
  }
  // UTF-8 is not a row of the table, yet it is found under these spellings, _sig suffix included,
  // as kUtf8.
  for (const std::string_view name : {"utf-8", "UTF8", "utf_8_sig"}) {
    EXPECT_EQ(encodingNamed(name), kUtf8) << name;
  }
  // An unknown name gives std::nullopt rather than some fallback page.
  EXPECT_EQ(encodingNamed("klingon"), std::nullopt);
}

TEST(CodePagesTest, EveryRowOpensAndItsStandInsAreItsOwnLookAlikes) {
  for (const CodePageRow& row : codePageTable()) {
    SCOPED_TRACE(row.number);
    const auto page = openCodePage(row.number);
    // ASSERT ends the whole test here, because the checks below would dereference a null page.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->number(), row.number);
    for (const StandIn& standIn : row.standIns) {
      const std::string lacking = utf8Of(standIn.lacking);
      const std::optional<std::string> lackingBytes = page->encode(lacking);
      // The lacking character passes if the page cannot encode it at all, or if its bytes decode
      // to something else.
      EXPECT_TRUE(!lackingBytes || page->decode(*lackingBytes) != lacking)
          << codePointName(standIn.lacking) << " is the code page's own";
      const std::optional<std::string> bytes = page->encode(utf8Of(standIn.instead));
      ASSERT_TRUE(bytes.has_value()) << codePointName(standIn.instead);
      EXPECT_EQ(page->decode(*bytes), utf8Of(standIn.instead));
    }
  }
}

}  // namespace
}  // namespace quillmark::harness
