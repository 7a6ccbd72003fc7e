// The watch's warnings and its view of the pending state.
#include "tools/host/plugin_watch.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/callbacks.h"
#include "engine/comment_commands.h"
#include "engine/overwrite.h"

namespace quillmark::host {
namespace {

// Longer words are not searched for near misses; every command name is shorter.
constexpr std::size_t kLongestNearMiss = 40;
// How much of the pending text and queue the state line shows.
constexpr std::size_t kShownTextBytes = 40;
// At most this many queued values are listed; the line then gives the total.
constexpr std::size_t kShownValues = 8;

// The command the plug-in's own lookup finds for this name, if any.
const CommentCommand* commandNamed(std::string_view name) {
  // A name that cannot fit the field with a byte to spare has no command. The zeroed struct leaves
  // the copied name terminated, and findCommentCommand is the plug-in's own lookup, so the harness
  // and the plug-in agree on every name.
  if (name.size() >= CommentData::kCommandNameSize) return nullptr;
  CommentData data{};
  std::memcpy(data.commandName, name.data(), name.size());
  return findCommentCommand(data);
}

// Only ASCII capitals are changed; every other byte is kept.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A command one edit away from the word: a letter too many, missing, wrong,
// or two neighbours swapped. Tried on the plug-in's own lookup.
std::optional<std::string_view> oneEditAway(const std::string& word) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz_";
  const auto found = [](const std::string& candidate) -> std::optional<std::string_view> {
    if (const CommentCommand* command = commandNamed(candidate)) return command->name;
    return std::nullopt;
  };
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size()) {
      if (auto name = found(word.substr(0, i) + word.substr(i + 1))) return name;
      if (i + 1 < word.size()) {
        std::string swapped = word;
        std::swap(swapped[i], swapped[i + 1]);
        if (auto name = found(swapped)) return name;
      }
    }
    for (const char letter : kLetters) {
      if (auto name = found(word.substr(0, i) + letter + word.substr(i))) return name;
      if (i < word.size()) {
        std::string changed = word;
        changed[i] = letter;
        if (auto name = found(changed)) return name;
      }
    }
  }
  return std::nullopt;
}

// Order matters: an exact name gives no warning. A name that matches once trimmed and lowercased
// gets the blanks message if blanks were removed, else the case message. After that comes a
// one-edit near miss, then the generic message for words that start with the command prefix; any
// other word is an ordinary comment and gets no warning. The quoted word is shown untrimmed.
std::optional<std::string> nameWarning(std::string_view word) {
  if (commandNamed(word) != nullptr) return std::nullopt;
  const std::string shown = quotedBytes(word);
  const std::string_view trimmed = trimBlanks(word);
  // Words over 40 bytes are dropped before any search, which keeps oneEditAway's cost bounded.
  if (trimmed.size() > kLongestNearMiss) return std::nullopt;
  const std::string lower = lowerCase(trimmed);
  if (const CommentCommand* command = commandNamed(lower)) {
    if (trimmed != word) {
      return "the command word " + shown + " has blanks around it, so the comment is ordinary; " +
             quotedBytes(command->name) + " without them is a command";
    }
    return shown + " is no command: names are matched exactly, and " + quotedBytes(command->name) +
           " is one";
  }
  if (const auto name = oneEditAway(lower)) {
    return shown + " is no command, so the comment is ordinary; did you mean " +
           quotedBytes(*name) + "?";
  }
  if (lower.starts_with(kCommandPrefix)) {
    return shown + " is no command, so the comment is ordinary";
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> commentWarnings(const CommentStep& step) {
  std::vector<std::string> warnings;
  // The name warning comes first, and the check below runs only when the name is exactly the
  // append command's.
  if (auto warning = nameWarning(step.commandName)) warnings.push_back(std::move(*warning));
  if (step.commandName == kAppendStringName) {
    const std::string_view raw = step.rawText;
    const char* text = appendStringText(step.rawText.c_str());
    const std::string from = std::to_string(kAppendStringArgumentOffset + 1);
    // A null result means the raw text ends before the text's offset; the message gives that
    // offset counted from 1.
    if (text == nullptr) {
      warnings.push_back(std::string(kAppendStringName) + " takes its text from byte " + from +
                         " on; this comment has " + std::to_string(raw.size()) +
                         " bytes, so it appends nothing");
    } else {
      // What an author writes between the command word and the text.
      const std::string_view separator = raw.substr(
          kAppendStringName.size(),
          static_cast<std::size_t>(text - step.rawText.c_str()) - kAppendStringName.size());
      if (separator != ": ") {
        warnings.push_back(std::string(kAppendStringName) + " takes its text from byte " + from +
                           " on, after \": \"; here the two bytes before it are " +
                           quotedBytes(separator) + ", so the text is " + quotedBytes(text));
      }
    }
  }
  return warnings;
}

// nullopt means the comment is not the append command; an empty view means it is, but holds too
// few bytes to append anything.
std::optional<std::string_view> appendedText(const CommentStep& step) {
  if (step.commandName != kAppendStringName) return std::nullopt;
  const char* text = appendStringText(step.rawText.c_str());
  return text == nullptr ? std::string_view{} : std::string_view(text);
}

void PluginWatch::comment(const char* rawText, const CommentData& data) {
  // The plug-in's own comment handling runs on the watch's state, each step carried out at once,
  // so the predicted state follows the same rules as the plug-in's.
  handleComment(state_, rawText, data, [](auto&& step) { step(); });
}

// Only an armed overwrite is checked. A passed-over code leaves everything pending, while any
// other code reports each queued value that does not land for this line's parameter count; all
// pending values are then cleared, landed or not.
std::vector<std::string> PluginWatch::event(const EventStep& step) {
  std::vector<std::string> warnings;
  if (!state_.overwriteArmed) return warnings;
  if (isPassedOver(step.code)) {
    warnings.push_back("code " + std::to_string(step.code) +
                       " is passed over; the overwrite stays armed for a later line");
    return warnings;
  }
  const auto count = static_cast<std::int32_t>(step.parameters.size());
  for (const ParamOverride& queued : state_.pendingParams) {
    if (!overrideLands(queued, count)) {
      warnings.push_back("the value " + std::to_string(queued.value) + " queued for parameter " +
                         std::to_string(queued.index) + " was dropped: the line has " +
                         std::to_string(count) + " numeric parameter(s)");
    }
  }
  clearPending(state_);
  return warnings;
}

void PluginWatch::titleScreen() {
  titleReset(state_);
}

std::vector<std::string> PluginWatch::endWarnings() const {
  std::vector<std::string> warnings;
  // Each warning names state left at the end of the script; the recording warning is given only
  // when no exit step was seen.
  if (state_.overwriteArmed) warnings.push_back("the overwrite is still armed");
  if (state_.textPending) {
    warnings.push_back("the text " + quotedBytes(state_.pendingText) + " is still pending");
  }
  if (!state_.pendingParams.empty()) {
    warnings.push_back(std::to_string(state_.pendingParams.size()) +
                       " queued value(s) still pending");
  }
  if (state_.recording && !exited_) {
    warnings.push_back("recording is still on, and the script has no exit");
  }
  return warnings;
}

// Each piece is written with a leading ", ", and the first two bytes are dropped at the end.
// Pending "Hi", armed, at index 3 gives: text "Hi", armed, index 3; with nothing pending: nothing
// pending, index 3.
std::string PluginWatch::stateText() const {
  std::string out;
  if (state_.textPending) {
    const std::string_view text = state_.pendingText;
    // The text is cut to 40 bytes before it is escaped, so no escape is split; the full byte count
    // follows.
    out += ", text " + quotedBytes(text.substr(0, kShownTextBytes));
    if (text.size() > kShownTextBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
  }
  if (!state_.pendingParams.empty()) {
    out += ", values";
    const std::size_t shown = std::min(state_.pendingParams.size(), kShownValues);
    for (std::size_t i = 0; i < shown; ++i) {
      const ParamOverride& queued = state_.pendingParams[i];
      out += " [" + std::to_string(queued.index) + "]=" + std::to_string(queued.value);
    }
    if (shown < state_.pendingParams.size()) {
      out += " ... (" + std::to_string(state_.pendingParams.size()) + " values)";
    }
  }
  if (out.empty()) out = ", nothing pending";
  if (state_.overwriteArmed) out += ", armed";
  if (state_.recording) out += ", recording";
  out += ", index " + std::to_string(state_.nextIndex);
  return out.substr(2);
}

}  // namespace quillmark::host
