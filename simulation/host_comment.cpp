// The host's parse of a comment line.
#include "simulation/host_comment.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace quillmark::simulation {
namespace {

// The host separates a parameter from its commas by blanks and tabs.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const auto first = text.find_first_not_of(kBlanks);
  // A text of only blanks and tabs trims to an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<double> parameterNumber(std::string_view text) {
  // std::from_chars takes no plus sign, so one is dropped unless a minus follows: "+2.5" reads
  // 2.5, while "+-5" keeps its plus and fails, as does "+" alone.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number: "3x" stops early and fails, an out-of-range "1e999" fails
  // through ec, and empty text fails.
  if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
  return value;
}

ParsedComment parseComment(std::string_view rawText) {
  ParsedComment parsed;
  parsed.rawText = std::string(rawText);
  const auto colon = rawText.find(':');
  // With no colon, substr to npos makes the whole line the command name and no parameters follow.
  parsed.commandName = std::string(rawText.substr(0, colon));
  if (colon == std::string_view::npos) return parsed;
  std::string_view rest = rawText.substr(colon + 1);
  // Blanks after the colon give zero parameters, not one empty one.
  if (trimmed(rest).empty()) return parsed;
  // One parameter per comma plus one: "move: 1, ,2" gives the texts "1", "" and "2" with the
  // numbers 1, 0 and 2.
  const auto count = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ',')) + 1;
  parsed.parameterTexts.reserve(count);
  parsed.numbers.reserve(count);
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view text = trimmed(rest.substr(0, comma));
    parsed.parameterTexts.emplace_back(text);
    parsed.numbers.push_back(parameterNumber(text).value_or(0.0));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  parsed.parameterCount = static_cast<std::int32_t>(parsed.numbers.size());
  return parsed;
}

}  // namespace quillmark::simulation
