// What a script's text alone tells about likely mistakes, with no plug-in
// loaded: command words close to a command's name, a command's parameters
// that it reads otherwise than its author likely meant, where the text of
// quillmark_append_string starts, and expected lines that can never be met.
// The run gives each at its step; --check gives them all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/event_script.h"

namespace quillmark::harness {

// Warnings about a comment line itself.
std::vector<std::string> commentWarnings(const CommentStep& step);

// Warnings about an expected line that no plug-in can make come true: the
// plug-in never changes a line's code or how many numeric parameters it has.
// eventLine: the script line of the event step it checks.
std::vector<std::string> expectationWarnings(const ExpectLineStep& expected, const EventStep& event,
                                             std::size_t eventLine);

struct LineWarning {
  std::size_t line;
  std::string text;
};

// Every warning above, step by step.
std::vector<LineWarning> scriptWarnings(const EventScript& script);

// The text that quillmark_append_string takes from the comment; none for a
// comment of another command word.
std::optional<std::string_view> appendedText(const CommentStep& step);

}  // namespace quillmark::harness
