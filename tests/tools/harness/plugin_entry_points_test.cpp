// The entry points a plug-in's description names: read only from the exact
// text the build writes, so that another module's description is never taken
// for a plug-in built for other entry points.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/harness/run/plugin_entry_points.h"

namespace quillmark::harness {
namespace {

struct DescriptionCase {
  const char* description;
  std::optional<EntryPoints> entryPoints;
};

const DescriptionCase kDescriptionCases[] = {
    {"Quillmark event script plug-in for release-string routine 0x00404A10, set-string routine "
     "0x00404A40",
     EntryPoints{0x00404A10, 0x00404A40}},
    {"Quillmark event script plug-in for release-string routine 0x2F000000, set-string routine "
     "0x2F000040",
     EntryPoints{0x2F000000, 0x2F000040}},
    {"Quillmark event script plug-in for release-string routine 0x2f000000, set-string routine "
     "0x2f000040",
     EntryPoints{0x2F000000, 0x2F000040}},
    // Anything else is no claim about entry points.
    {"Quillmark event script plug-in for release-string routine 0x00404A10", std::nullopt},
    {"Quillmark event script plug-in for release-string routine 0x00404A10, set-string routine "
     "0x00404A40 (debug)",
     std::nullopt},
    {"Quillmark event script plug-in for release-string routine 0x, set-string routine 0x1",
     std::nullopt},
    {"Quillmark event script plug-in", std::nullopt},
    {"", std::nullopt},
};

TEST(PluginEntryPointsTest, ReadsOnlyTheBuildsOwnDescription) {
  for (const DescriptionCase& row : kDescriptionCases) {
    EXPECT_EQ(entryPointsInDescription(row.description), row.entryPoints) << row.description;
  }
}

}  // namespace
}  // namespace quillmark::harness
