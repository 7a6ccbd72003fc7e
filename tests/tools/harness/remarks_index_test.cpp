// The guide's index of remarks against the table: every id of the table has
// its heading there and nothing else does, and every id a scenario's
// transcript or error output shows is one of the table's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {
namespace {

// Paths are joined as strings, so each folder appended below starts with a slash.
const std::string kSource = QUILLMARK_SOURCE_DIR;

std::string fileText(const std::filesystem::path& path) {
  // Read in binary, so the text is the bytes as they are on disk.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> tableIds() {
  std::set<std::string> ids;
  for (const RemarkRow& row : remarkRows()) {
    // insert reports false for an id already present, so two rows with the same id fail the test.
    EXPECT_TRUE(ids.insert(std::string(row.id)).second) << "two rows have the id " << row.id;
  }
  return ids;
}

// The "#### id" headings after the index's own heading.
std::set<std::string> guideIds() {
  const std::string guide = fileText(kSource + "/docs/authors-guide.md");
  // The leading line feed means the heading must start a line. Only headings after it count.
  const std::size_t index = guide.find("\n## Every remark by its id\n");
  EXPECT_NE(index, std::string::npos) << "the guide has no index of remarks";
  // Without the index there are no ids, and the first test then reports every id of the table as
  // missing.
  if (index == std::string::npos) return {};
  const std::string rest = guide.substr(index);
  const std::regex heading(R"(\n#### ([^\n]*))");
  std::set<std::string> ids;
  for (std::sregex_iterator it(rest.begin(), rest.end(), heading), end; it != end; ++it) {
    ids.insert((*it)[1]);
  }
  return ids;
}

TEST(RemarksIndexTest, TheGuideHasAHeadingForEveryIdOfTheTableAndNoOther) {
  const std::set<std::string> table = tableIds();
  const std::set<std::string> guide = guideIds();
  for (const std::string& id : table) EXPECT_TRUE(guide.contains(id)) << id << ": not in the guide";
  for (const std::string& id : guide) EXPECT_TRUE(table.contains(id)) << id << ": in no row";
}

TEST(RemarksIndexTest, EveryIdAScenarioShowsIsTheTables) {
  const std::set<std::string> table = tableIds();
  // "warning[id]:", "note[id]:", "!! [id] "
  const std::regex shown(R"((?:warning|note)\[([a-z0-9-]+)\]:|!! \[([a-z0-9-]+)\] )");
  std::size_t seen = 0;
  for (const char* folder : {"/examples", "/tests/scenarios", "/tests/tools/harness"}) {
    // directory_iterator does not descend, so only files directly in each folder are read.
    for (const auto& entry : std::filesystem::directory_iterator(kSource + folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".transcript" && extension != ".error") continue;
      const std::string text = fileText(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), shown), end; it != end; ++it) {
        const std::string id = (*it)[1].matched ? (*it)[1] : (*it)[2];
        EXPECT_TRUE(table.contains(id)) << entry.path().filename() << " shows " << id;
        ++seen;
      }
    }
  }
  // A count above zero shows the pattern still matched somewhere.
  EXPECT_GT(seen, 0u) << "no scenario shows a remark: the pattern no longer matches";
}

}  // namespace
}  // namespace quillmark::harness
