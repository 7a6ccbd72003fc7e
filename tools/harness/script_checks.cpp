// Likely mistakes that the script's text shows, asked of the engine's own
// command lookup and command table.
#include "tools/harness/script_checks.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/comment_commands.h"
#include "host/records.h"

namespace quillmark::harness {
namespace {

// Longer words are not searched for near misses; every command name is shorter.
constexpr std::size_t kLongestNearMiss = 40;

// The command the plug-in's own lookup finds for this name, if any.
const CommentCommand* commandNamed(std::string_view name) {
  // A name of kCommandNameSize bytes or more matches nothing. A shorter name is copied into a
  // zeroed CommentData, so the bytes after it stay zero for the lookup.
  if (name.size() >= CommentData::kCommandNameSize) return nullptr;
  CommentData data{};
  std::memcpy(data.commandName, name.data(), name.size());
  return findCommentCommand(data);
}

// A command one edit away from the word: a letter too many, missing, wrong,
// or two neighbours swapped. Tried on the plug-in's own lookup.
std::optional<std::string_view> oneEditAway(const std::string& word) {
  // Candidates are tried in a fixed order and the first hit wins. At each position i: delete it,
  // swap it with its neighbour, then for each letter insert before i and replace i. A word of n
  // bytes gives up to n deletions, n-1 swaps, 27(n+1) insertions and 27n replacements. Only
  // lower-case letters and the underscore are tried.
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

// Characters an author may have typed for an underscore, or not seen at all,
// in UTF-8: what each is read as when the word is tried again.
struct LookAlike {
  std::string_view bytes;
  std::string_view readAs;
};
// Entries with an empty readAs vanish from the word, and multi-byte entries shrink to one byte.
// Either way the read word gets shorter, and nameWarning uses that change in length to pick its
// message.
constexpr std::array<LookAlike, 14> kLookAlikes{{
    {"-", "_"},
    {".", "_"},
    {" ", "_"},
    {"\xC2\xA0", "_"},      // no-break space
    {"\xE2\x80\xAF", "_"},  // narrow no-break space
    {"\xE2\x80\x90", "_"},  // hyphen
    {"\xE2\x80\x91", "_"},  // non-breaking hyphen
    {"\xE2\x80\x93", "_"},  // en dash
    {"\xE2\x80\x94", "_"},  // em dash
    {"\xC2\xAD", ""},       // soft hyphen
    {"\xE2\x80\x8B", ""},   // zero-width space
    {"\xE2\x80\x8C", ""},   // zero-width non-joiner
    {"\xE2\x80\x8D", ""},   // zero-width joiner
    {"\xEF\xBB\xBF", ""},   // zero-width no-break space
}};

// The word with each look-alike read as what it stands for.
std::string withLookAlikesRead(std::string_view word) {
  // Walks the word from left to right, either replacing one look-alike or copying one byte at each
  // turn. For example, "a-b" becomes "a_b", and zero-width bytes between letters are dropped.
  std::string out;
  while (!word.empty()) {
    bool replaced = false;
    for (const LookAlike& lookAlike : kLookAlikes) {
      if (word.starts_with(lookAlike.bytes)) {
        out += lookAlike.readAs;
        word.remove_prefix(lookAlike.bytes.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += word.front();
      word.remove_prefix(1);
    }
  }
  return out;
}

// The commands whose name is a longer or shorter form of the word:
// "quillmark_start_recording", "quillmark_overwrite".
std::vector<std::string_view> otherForms(const std::string& word) {
  std::vector<std::string_view> names;
  // Only words that start with the prefix and have something after it are compared. The bare
  // prefix would be a prefix of every command name.
  if (!word.starts_with(kCommandPrefix) || word.size() <= kCommandPrefix.size()) return names;
  for (const CommentCommand& command : commentCommands()) {
    // A command matches when either name is a prefix of the other, so one word can give several
    // names, listed in table order.
    if (word.starts_with(command.name) || command.name.starts_with(word)) {
      names.push_back(command.name);
    }
  }
  return names;
}

std::string didYouMean(const std::vector<std::string_view>& names) {
  std::string out = "did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Joins the names with ", " between them and " or " before the last. Three names give the
    // first, ", ", the second, " or ", the third; a single name is quoted alone before the "?".
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += quotedBytes(names[i]);
  }
  return out + "?";
}

std::optional<std::string> nameWarning(std::string_view word) {
  // An exact match needs no warning. The checks below go from the closest guess to the loosest,
  // and the first that finds a command gives the only warning.
  if (commandNamed(word) != nullptr) return std::nullopt;
  const std::string shown = quotedBytes(word);
  const std::string_view trimmed = trimBlanks(word);
  // A trimmed word longer than 40 bytes gets no warning at all, even when it starts with the
  // command prefix.
  if (trimmed.size() > kLongestNearMiss) return std::nullopt;
  const std::string lower = lowerCase(trimmed);
  // If the match needed trimming, blanks were what differed, and that message is given even when
  // the case also differed. Otherwise only the case differed.
  if (const CommentCommand* command = commandNamed(lower)) {
    if (trimmed != word) {
      return "the command word " + shown + " has blanks around it, so the comment is ordinary; " +
             quotedBytes(command->name) + " without them is a command";
    }
    return shown + " is no command: names are matched exactly, and " + quotedBytes(command->name) +
           " is one";
  }
  const std::string ordinary = shown + " is no command, so the comment is ordinary; ";
  const std::string read = withLookAlikesRead(lower);
  if (const CommentCommand* command = commandNamed(read)) {
    // The length stays the same only when every look-alike replaced was a one-byte one (hyphen,
    // dot or space). Any multi-byte or vanishing character makes the read word shorter and picks
    // the second message.
    const bool separators = read.size() == lower.size();
    return shown +
           (separators ? " is no command: its words are joined by other characters than "
                         "underscores, so the comment is ordinary; "
                       : " holds invisible or no-break characters, so it is no command and the "
                         "comment is ordinary; ") +
           didYouMean({command->name});
  }
  // The one-edit search runs on the read word, so a look-alike and one typo together can still be
  // caught.
  if (const auto name = oneEditAway(read)) return ordinary + didYouMean({*name});
  if (const std::vector<std::string_view> names = otherForms(read); !names.empty()) {
    return ordinary + didYouMean(names);
  }
  // A word that starts with the prefix but is near no command still gets a warning, just without a
  // suggestion.
  if (read.starts_with(kCommandPrefix)) {
    return shown + " is no command, so the comment is ordinary";
  }
  return std::nullopt;
}

std::string parameterCountText(int count) {
  return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

// What a command reads of the host's numbers, against what the comment holds.
void numberWarnings(const ParsedComment& step, const CommentCommand& command,
                    std::vector<std::string>& warnings) {
  const std::string name(command.name);
  const auto count = static_cast<int>(step.parameterTexts.size());
  // With too few parameters the message says "N parameters" when the fewest and the most are
  // equal, and "F or N parameters" otherwise. A count of 0 reads as "none".
  if (count < command.fewestNumbers) {
    const std::string takes = command.fewestNumbers == command.mostNumbers
                                  ? parameterCountText(command.mostNumbers)
                                  : std::to_string(command.fewestNumbers) + " or " +
                                        parameterCountText(command.mostNumbers);
    warnings.push_back(name + " takes " + takes + "; this comment has " +
                       (count == 0 ? std::string("none") : std::to_string(count)) +
                       ", so the host passes 0 for what is missing");
  }
  // Only the parameters the command reads are checked one by one; extra ones are reported together
  // at the end.
  const int read = std::min(count, command.mostNumbers);
  for (int i = 0; i < read; ++i) {
    const std::string& text = step.parameterTexts[static_cast<std::size_t>(i)];
    const std::string position = "parameter " + std::to_string(i + 1);
    const std::optional<double> number = parameterNumber(text);
    if (!number) {
      std::string said = position;
      if (text.empty()) {
        said += " is empty";
      } else {
        said += ' ';
        said += quotedBytes(text);
        said += " is no number";
      }
      said += ", so the host passes 0";
      warnings.push_back(std::move(said));
      continue;
    }
    // The value is worked out first so each message can show what the number becomes. The checks
    // run in order: non-finite, then out of range (3e9), then fractional (2.5). A whole number in
    // range gives no warning.
    const std::int32_t value = truncateToInt32(*number);
    if (!std::isfinite(*number)) {
      warnings.push_back(position + ", " + text + ", is no finite number, so it becomes " +
                         std::to_string(value));
    } else if (!(*number >= -2147483648.0 && *number < 2147483648.0)) {
      warnings.push_back(position + ", " + text +
                         ", lies outside -2147483648 to 2147483647, so it becomes " +
                         std::to_string(value));
    } else if (std::trunc(*number) != *number) {
      warnings.push_back(position + ", " + text + ", is not whole, so it becomes " +
                         std::to_string(value));
    }
  }
  // With a most of 2 and 4 parameters, parameters 3 and 4 are listed and the message ends with
  // "are ignored".
  if (count > command.mostNumbers) {
    std::string ignored;
    for (std::size_t i = static_cast<std::size_t>(command.mostNumbers);
         i < step.parameterTexts.size(); ++i) {
      ignored += (ignored.empty() ? "" : ", ") + quotedBytes(step.parameterTexts[i]);
    }
    warnings.push_back(
        name +
        (command.mostNumbers == 0 ? " takes no parameters"
                                  : " reads at most " + parameterCountText(command.mostNumbers)) +
        "; " + ignored + (count - command.mostNumbers == 1 ? " is" : " are") + " ignored");
  }
}

void appendTextWarnings(const ParsedComment& step, std::vector<std::string>& warnings) {
  const std::string_view raw = step.rawText;
  // text points into rawText where the appended text starts, or is nullptr when the comment is too
  // short to reach it. from is that start as a 1-based byte position for the messages.
  const char* text = appendStringText(step.rawText.c_str());
  const std::string from = std::to_string(kAppendStringArgumentOffset + 1);
  if (text == nullptr) {
    warnings.push_back(std::string(kAppendStringName) + " takes its text from byte " + from +
                       " on; this comment has " + std::to_string(raw.size()) +
                       " bytes, so it appends nothing");
    return;
  }
  // What an author writes between the command word and the text.
  const std::string_view separator =
      raw.substr(kAppendStringName.size(),
                 static_cast<std::size_t>(text - step.rawText.c_str()) - kAppendStringName.size());
  if (separator != ": ") {
    warnings.push_back(std::string(kAppendStringName) + " takes its text from byte " + from +
                       " on, after \": \"; here the two bytes before it are " +
                       quotedBytes(separator) + ", so the text is " + quotedBytes(text));
  }
}

}  // namespace

// The name warning comes first. The later checks need an exact command, so a misspelt word gets
// only the name warning.
std::vector<std::string> commentWarnings(const ParsedComment& step) {
  std::vector<std::string> warnings;
  if (auto warning = nameWarning(step.commandName)) warnings.push_back(std::move(*warning));
  const CommentCommand* command = commandNamed(step.commandName);
  if (command == nullptr) return warnings;
  if (command->name == kAppendStringName) {
    // It reads the raw text; what the host parsed as numbers means nothing to it.
    appendTextWarnings(step, warnings);
  } else {
    numberWarnings(step, *command, warnings);
  }
  return warnings;
}

// Collects each step's check results in script order, tagged with the step. runEventScript walks
// this list alongside the steps and relies on that order.
std::vector<StepWarning> scriptWarnings(const EventScript& script) {
  std::vector<StepWarning> warnings;
  for (const std::unique_ptr<Step>& step : script.steps) {
    for (std::string& text : step->check()) warnings.push_back({step.get(), std::move(text)});
  }
  return warnings;
}

std::optional<std::string_view> appendedText(const ParsedComment& step) {
  // Gives nullopt for any other command, and an empty view rather than nullopt when the append
  // command reaches no text.
  if (step.commandName != kAppendStringName) return std::nullopt;
  const char* text = appendStringText(step.rawText.c_str());
  return text == nullptr ? std::string_view{} : std::string_view(text);
}

}  // namespace quillmark::harness
