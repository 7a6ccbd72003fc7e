// The fuzz seeds script names each command by its place in the engine's
// command table, as the fuzz input selects it; a reordered table or a renamed
// command must show here before it silently changes what the seeds exercise.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/comment_commands.h"

namespace quillmark {
namespace {

TEST(CommandOrderTest, SeedsScriptNamesEachCommandByItsPlaceInTheTable) {
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/fuzz/make-seeds");
  ASSERT_TRUE(in) << "cannot read fuzz/make-seeds";
  // The assignments follow the comment that names the table, up to a blank line.
  std::string line;
  while (std::getline(in, line) && line.find("commentCommands()") == std::string::npos) {
  }
  ASSERT_TRUE(in) << "no list of commands in fuzz/make-seeds";
  std::string list;
  while (std::getline(in, line) && !line.empty()) list += line + ' ';

  const std::span<const CommentCommand> commands = commentCommands();
  const std::regex assignment(R"((\w+)=(\d+))");
  std::set<std::size_t> places;
  for (std::sregex_iterator it(list.begin(), list.end(), assignment), end; it != end; ++it) {
    const std::string word = (*it)[1];
    const std::size_t place = std::stoul((*it)[2]);
    ASSERT_LT(place, commands.size()) << word;
    EXPECT_EQ(commands[place].name, std::string(kCommandPrefix) + word) << "place " << place;
    places.insert(place);
  }
  EXPECT_EQ(places.size(), commands.size()) << "every command named once";
}

}  // namespace
}  // namespace quillmark
