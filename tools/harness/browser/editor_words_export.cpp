// The words the page's editor colours and completes, for the page's build
// (page.mjs): the step kinds' words and the comment commands' names, asked
// of their tables, never restated.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/comment_commands.h"
#include "tools/harness/steps/script.h"

namespace {

// The words are names of letters and underscores: quoted, they are JSON.
std::string jsonList(const std::vector<std::string_view>& words) {
  std::string out = "[";
  for (const std::string_view word : words) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += word;
    out += '"';
  }
  return out + "]";
}

}  // namespace

// {"steps": [...], "commands": [...]}
extern "C" EMSCRIPTEN_KEEPALIVE const char* quillmarkEditorWords() {
  static const std::string words = [] {
    std::vector<std::string_view> commands;
    for (const quillmark::CommentCommand& command : quillmark::commentCommands()) {
      commands.push_back(command.name);
    }
    return R"({"steps":)" + jsonList(quillmark::harness::stepWords()) + R"(,"commands":)" +
           jsonList(commands) + "}";
  }();
  return words.c_str();
}
