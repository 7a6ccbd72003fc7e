// Likely mistakes that the script's text shows, asked of the engine's own
// command lookup and command table.
#include "tools/harness/check/script_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/comment_commands.h"
#include "host/structures.h"
#include "tools/harness/read/script_text.h"
#include "tools/harness/text/look_alike.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

// Longer words are not searched for near misses; every command name is shorter.
constexpr std::size_t kLongestNearMiss = 40;

// The command the plug-in's own lookup finds for this name, if any.
const CommentCommand* commandNamed(std::string_view name) {
  if (name.size() >= CommentData::kCommandNameSize) return nullptr;
  CommentData data{};
  // An empty name may have no bytes at all: memcpy may not be given its null.
  std::copy(name.begin(), name.end(), data.commandName);
  return findCommentCommand(data);
}

// The first command of the engine's table one slip away from the word.
std::optional<std::string_view> oneSlipAway(std::string_view word) {
  for (const CommentCommand& command : commentCommands()) {
    if (slips(word, command.name) == 1) return command.name;
  }
  return std::nullopt;
}

// What the look-alikes are, a warning's value: "it holds ... where ASCII is needed".
std::string lookAlikesText(const AsciiReading& reading) {
  std::string out = lookAlikesHeld(reading.found);
  if (reading.colonFound) out += ", and the host ends the command word at an ASCII \":\" only";
  return out;
}

// ASCII blanks, hyphens and dots read as the underscores they likely stand for.
std::string separatorsRead(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c == '-' || c == '.' || c == ' ') c = '_';
  }
  return out;
}

// The author's text in a warning: the bytes the plug-in gets, shown as the
// transcript shows text but with the visible look-alikes as themselves,
// since the warning names them.
AuthorText writtenShown(std::string_view bytes) {
  return {std::string(bytes), true};
}

// Where a remark starts in text a host reads as a command word or a
// parameter; npos when there is none.
std::size_t remarkStart(std::string_view text) {
  return text.find('#');
}

// The commands whose name is a longer or shorter form of the word:
// "quillmark_start_recording", "quillmark_overwrite".
std::vector<std::string_view> otherForms(const std::string& word) {
  std::vector<std::string_view> names;
  if (!word.starts_with(kCommandPrefix) || word.size() <= kCommandPrefix.size()) return names;
  for (const CommentCommand& command : commentCommands()) {
    if (word.starts_with(command.name) || command.name.starts_with(word)) {
      names.push_back(command.name);
    }
  }
  return names;
}

// What to type instead, a warning's value.
std::string typeInstead(std::string_view text) {
  return "type " + quotedBytes(text);
}

std::string didYouMean(const std::vector<std::string_view>& names) {
  std::string out = "did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += quotedBytes(names[i]);
  }
  return out + "?";
}

// word: the command word as the host reads it; written: the comment as its
// author wrote it.
std::optional<Remark> nameWarning(std::string_view word, const ParsedComment& writtenParse) {
  if (commandNamed(word) != nullptr) return std::nullopt;
  const std::string_view written = writtenParse.rawText;
  const AuthorText shown = writtenShown(word);
  if (const std::size_t remarkAt = remarkStart(word); remarkAt != std::string_view::npos) {
    if (const CommentCommand* command = commandNamed(trimBlanks(word.substr(0, remarkAt)))) {
      return remark("command-word-remark", {shown, quotedBytes(command->name), kRemarksOwnLine});
    }
  }
  const AsciiReading meant = readAsAscii(written, true);
  // A semicolon for the colon leaves the whole line the command word, text and all.
  if (const std::size_t semicolon = meant.text.find(';'); semicolon != std::string::npos) {
    if (const CommentCommand* command =
            commandNamed(trimBlanks(std::string_view(meant.text).substr(0, semicolon)))) {
      const std::string instead = quotedBytes(std::string(command->name) + ":");
      if (meant.found.empty()) {
        return remark("command-word-semicolon", {shown, quotedBytes(command->name), instead});
      }
      return remark("command-word-look-alikes",
                    {shown, lookAlikesText(meant), "; type " + instead});
    }
  }
  const std::string_view trimmed = trimBlanks(word);
  if (trimmed.size() > kLongestNearMiss) {
    // A long word may still be a command with a full-width colon after it.
    if (trimBlanks(meant.text).size() > kLongestNearMiss) return std::nullopt;
  }
  const std::string lower = lowerCase(trimmed);
  if (const CommentCommand* command = commandNamed(lower)) {
    if (trimmed != word) return remark("command-word-blanks", {shown, quotedBytes(command->name)});
    return remark("command-word-case", {shown, quotedBytes(command->name)});
  }
  if (const CommentCommand* command = commandNamed(separatorsRead(lower))) {
    return remark("command-word-separators", {shown, didYouMean({command->name})});
  }
  const std::string read = separatorsRead(lowerCase(trimBlanks(meant.text)));
  if (read.size() > kLongestNearMiss) return std::nullopt;
  // What to type instead, when there is something to type.
  std::optional<std::string> instead;
  if (const CommentCommand* command = commandNamed(read); command && !meant.found.empty()) {
    instead = typeInstead(std::string(command->name) + (meant.colonFound ? ":" : ""));
  } else if (const auto name = oneSlipAway(read)) {
    instead = didYouMean({*name});
  } else if (const std::vector<std::string_view> names = otherForms(read); !names.empty()) {
    instead = didYouMean(names);
  }
  if (!meant.found.empty()) {
    if (!instead && !read.starts_with(kCommandPrefix)) return std::nullopt;
    return remark("command-word-look-alikes",
                  {shown, lookAlikesText(meant), instead ? "; " + *instead : ""});
  }
  if (instead) return remark("command-word-near-miss", {shown, *instead});
  if (read.starts_with(kCommandPrefix)) return remark("command-word-unknown", {shown});
  return std::nullopt;
}

std::string parameterCountText(int count) {
  return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

// The fewest numbers a comment holds for the command to find every number it reads.
int fewestNumbers(const CommentCommand& command) {
  int count = 0;
  while (command.numbersRead(count) > count) ++count;
  return count;
}

// The most numbers the command reads, whatever the comment holds (never more than 2).
int mostNumbers(const CommentCommand& command) {
  int most = 0;
  for (int count = 0; count <= 3; ++count) most = std::max(most, command.numbersRead(count));
  return most;
}

// Whether the whole part of number is a 32-bit signed value, which the plug-in
// keeps as it is.
bool inInt32Range(double number) {
  return number >= -2147483648.0 && number < 2147483648.0;
}

// The decimal of a number written in hexadecimal ("0x10", "-0XFF"); none for
// other text, or one beyond 64 bits.
std::optional<std::string> hexadecimalAsDecimal(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
  text.remove_prefix(2);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  std::string decimal(negative && value != 0 ? "-" : "");
  decimal += std::to_string(value);
  return decimal;
}

// Whether a comment's parameters read as the author meant them, given one of
// them as ASCII text to type: the comment checked again with it in place.
using FixPasses = std::function<bool(std::string_view typed)>;

// What to type for a parameter meant as the ASCII reading: where it holds a
// comma, the comma between two parameters with a blank after it ("2, 250"),
// the comma left out as one between thousands ("2250"), or as written. The
// first reading that the comment's checks pass, else the first that is
// numbers alone (what its value then gives is said once it is typed); none
// when no reading is numbers alone.
std::optional<std::string> numberToType(std::string_view meant, const FixPasses& passes) {
  std::vector<std::string> readings{std::string(meant)};
  if (meant.find(',') != std::string_view::npos) {
    std::string separated;
    for (const char c : meant) {
      separated += c;
      if (c == ',') separated += ' ';
    }
    std::string joined(meant);
    std::erase(joined, ',');
    readings = {std::move(separated), std::move(joined), std::string(meant)};
  }
  const auto allNumbers = [](std::string_view text) {
    for (std::size_t comma = 0; comma != std::string_view::npos;) {
      comma = text.find(',');
      if (!parameterNumber(trimBlanks(text.substr(0, comma)))) return false;
      text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return true;
  };
  std::optional<std::string> numbers;
  for (const std::string& reading : readings) {
    if (!allNumbers(reading)) continue;
    if (passes(reading)) return reading;
    if (!numbers) numbers = reading;
  }
  return numbers;
}

// A parameter that is no number: why it was likely meant as one (look-alikes
// of digits, signs or commas, hexadecimal, or a remark after it), or plainly
// not one.
// position: its number; written: as its author wrote it, which codePage
// gives the plug-in; bytes: as the plug-in gets it; passes: whether a text
// typed for it passes the comment's checks.
Remark notANumber(std::string_view position, std::string_view written, std::string_view bytes,
                  const CodePage* codePage, const FixPasses& passes) {
  const AuthorText shown = writtenShown(bytes);
  const AsciiReading meant = readAsAscii(written, false);
  if (!meant.found.empty()) {
    const std::optional<std::string> typed = numberToType(trimBlanks(meant.text), passes);
    if (!typed) {
      return remark("parameter-look-alikes-no-number", {position, shown, lookAlikesText(meant)});
    }
    // What to type, shown as the author's text is: in the game's code page.
    return remark("parameter-look-alikes", {position, shown, lookAlikesText(meant),
                                            AuthorText{gameBytes(*typed, codePage)}});
  }
  if (const std::optional<std::string> decimal = hexadecimalAsDecimal(trimBlanks(written))) {
    // A value the host would not keep is no value to type.
    const std::optional<double> value = parameterNumber(*decimal);
    if (value && inInt32Range(*value)) {
      return remark("parameter-hexadecimal", {position, shown, *decimal});
    }
    return remark("parameter-hexadecimal-out-of-range", {position, shown, *decimal});
  }
  if (const std::size_t remarkAt = remarkStart(written); remarkAt != std::string_view::npos) {
    if (parameterNumber(trimBlanks(written.substr(0, remarkAt)))) {
      return remark("parameter-remark", {position, shown, kRemarksOwnLine});
    }
  }
  return remark("parameter-not-a-number", {position, shown});
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number written with commas between groups of three digits ("1,000"),
// which the host splits into parameters at each comma: the text as written,
// and the parameters it gives (from first, count of them).
struct ThousandsWritten {
  std::string_view text;
  std::size_t first;
  std::size_t count;
};

// Every such number in the parameters as written (the text after the colon).
// A blank after a comma separates parameters as meant ("1, 500"), and a
// group of other than three digits after it is no thousands ("3,7").
std::vector<ThousandsWritten> thousandsWritten(std::string_view parameters) {
  std::vector<std::string_view> pieces;  // as the host splits them, blanks kept
  for (std::size_t comma = parameters.find(','); comma != std::string_view::npos;
       comma = parameters.find(',')) {
    pieces.push_back(parameters.substr(0, comma));
    parameters.remove_prefix(comma + 1);
  }
  pieces.push_back(parameters);
  std::vector<ThousandsWritten> found;
  for (std::size_t i = 0; i < pieces.size();) {
    std::string_view head = pieces[i];
    head.remove_prefix(std::min(head.find_first_not_of(kBlanks), head.size()));
    std::string_view digits = head;
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    std::size_t next = i + 1;
    if (!digits.empty() && digits.size() <= 3 && allDigits(digits)) {
      for (; next < pieces.size(); ++next) {
        const std::string_view piece = pieces[next];
        if (piece.size() < 3 || !allDigits(piece.substr(0, 3)) ||
            !trimBlanks(piece.substr(3)).empty()) {
          break;
        }
        if (piece.size() > 3) {  // blanks after the group end the number
          ++next;
          break;
        }
      }
    }
    if (next - i < 2) {
      ++i;
      continue;
    }
    const char* end = pieces[next - 1].data() + 3;
    found.push_back(
        {std::string_view(head.data(), static_cast<std::size_t>(end - head.data())), i, next - i});
    i = next;
  }
  return found;
}

// The comment's raw text with its parameter at index (as parseComment splits
// them) typed as text, the blanks around it kept.
std::string withParameter(std::string_view raw, std::size_t index, std::string_view text) {
  std::size_t start = raw.find(':') + 1;
  for (std::size_t i = 0; i < index; ++i) start = raw.find(',', start) + 1;
  const std::size_t end = std::min(raw.find(',', start), raw.size());
  const std::string_view piece = raw.substr(start, end - start);
  const std::size_t first = std::min(piece.find_first_not_of(kBlanks), piece.size());
  const std::size_t last = first + trimBlanks(piece).size();
  std::string out(raw.substr(0, start + first));
  out += text;
  out += raw.substr(start + last);
  return out;
}

// Warnings about numbers written with thousands separators; whether there were any.
bool thousandsWarnings(const ParsedComment& step, const ParsedComment& written,
                       std::vector<Remark>& warnings) {
  const std::string_view raw = written.rawText;
  const std::size_t colon = raw.find(':');
  if (colon == std::string_view::npos) return false;
  const std::vector<ThousandsWritten> found = thousandsWritten(raw.substr(colon + 1));
  for (const ThousandsWritten& number : found) {
    std::string numbers;
    for (std::size_t i = 0; i < number.count; ++i) {
      if (i > 0) numbers += i + 1 == number.count ? " and " : ", ";
      numbers += numberText(step.numbers[number.first + i]);
    }
    std::string typed(number.text);
    std::erase(typed, ',');
    warnings.push_back(remark(
        "number-thousands-separator",
        {quotedBytes(number.text), std::to_string(number.count), numbers, quotedBytes(typed)}));
  }
  return !found.empty();
}

// What a command reads of the host's numbers, against what the comment holds.
// written: the parameters as the author wrote them, one for each of step's,
// which codePage gives the plug-in; countsSaid: whether a warning has already
// said how many parameters the host reads.
// passes: whether a text typed for parameter index passes the checks.
void numberWarnings(const ParsedComment& step, const std::vector<std::string>& written,
                    const CodePage* codePage, const CommentCommand& command, bool countsSaid,
                    const std::function<bool(std::size_t, std::string_view)>& passes,
                    std::vector<Remark>& warnings) {
  const std::string name(command.name);
  const auto count = static_cast<int>(step.parameterTexts.size());
  const int fewest = fewestNumbers(command);
  const int most = mostNumbers(command);
  if (count < fewest && !countsSaid) {
    const std::string takes = fewest == most
                                  ? parameterCountText(most)
                                  : std::to_string(fewest) + " or " + parameterCountText(most);
    warnings.push_back(
        remark("parameters-missing", {name, takes, count == 0 ? "none" : std::to_string(count)}));
  }
  const int read = std::min(count, most);
  for (int i = 0; i < read; ++i) {
    const std::string& text = step.parameterTexts[static_cast<std::size_t>(i)];
    const std::string position = std::to_string(i + 1);
    const std::optional<double> number = parameterNumber(text);
    if (!number) {
      warnings.push_back(text.empty()
                             ? remark("parameter-empty", {position})
                             : notANumber(position, written[static_cast<std::size_t>(i)], text,
                                          codePage, [&](std::string_view typed) {
                                            return passes(static_cast<std::size_t>(i), typed);
                                          }));
      continue;
    }
    const std::string value = std::to_string(truncateToInt32(*number));
    if (!std::isfinite(*number)) {
      warnings.push_back(remark("number-not-finite", {position, text, value}));
    } else if (!inInt32Range(*number)) {
      warnings.push_back(remark("number-out-of-range", {position, text, value}));
    } else if (std::trunc(*number) != *number) {
      warnings.push_back(remark("number-not-whole", {position, text, value}));
    }
  }
  if (count > most && !countsSaid) {
    RemarkValue ignored("");
    for (std::size_t i = static_cast<std::size_t>(most); i < step.parameterTexts.size(); ++i) {
      if (i > static_cast<std::size_t>(most)) ignored += ", ";
      ignored += writtenShown(step.parameterTexts[i]);
    }
    const std::string_view are = count - most == 1 ? "is" : "are";
    warnings.push_back(
        most == 0 ? remark("parameters-not-taken", {name, ignored, are})
                  : remark("parameters-ignored", {name, parameterCountText(most), ignored, are}));
  }
}

// Where quillmark_append_string's text starts: its name, a colon, one byte,
// then the text. written: the same comment as its author wrote it;
// afterColonBytes: the plug-in's bytes of the character written after the
// colon.
void appendTextWarnings(const ParsedComment& step, const ParsedComment& written,
                        std::size_t afterColonBytes, std::vector<Remark>& warnings) {
  const std::string_view raw = step.rawText;
  const char* text = appendStringText(step.rawText.c_str());
  const std::string from = std::to_string(kAppendStringArgumentOffset + 1);
  if (text == nullptr) {
    warnings.push_back(
        remark("append-text-too-short", {kAppendStringName, from, std::to_string(raw.size())}));
    return;
  }
  // The command matched, so the name and its colon start both texts.
  const std::string_view after =
      std::string_view(written.rawText).substr(kAppendStringName.size() + 1);
  const Utf8Character first = firstUtf8Character(after);
  const std::string_view blank = after.substr(0, std::max<std::size_t>(first.length, 1));
  // A blank or a tab of its own is what the text follows, as meant.
  if (blank == " " || blank == "\t") return;
  if (const std::optional<LookAlike> alike =
          first.length > 1 ? lookAlike(first.codePoint) : std::nullopt;
      alike && alike->ascii == " ") {
    if (afterColonBytes == 1) return;  // one byte in the game's code page, as a blank is
    // The text the plug-in takes starts with the rest of the blank's bytes.
    warnings.push_back(remark(
        "append-text-wide-blank",
        {namedLookAlikes({LookAlikeWritten{*alike, first.codePoint, std::string(blank)}}),
         std::to_string(afterColonBytes), kAppendStringName, from, AuthorText{std::string(text)}}));
    return;
  }
  // What an author writes between the command word and the text.
  const std::string_view separator =
      raw.substr(kAppendStringName.size(),
                 static_cast<std::size_t>(text - step.rawText.c_str()) - kAppendStringName.size());
  if (separator != ": ") {
    warnings.push_back(remark("append-text-separator",
                              {kAppendStringName, from, AuthorText{std::string(separator)},
                               AuthorText{std::string(text)}}));
  }
}

}  // namespace

std::vector<Remark> commentWarnings(const ParsedComment& step, const ParsedComment& written,
                                    std::size_t afterColonBytes, const CodePage* codePage) {
  std::vector<Remark> warnings;
  if (auto warning = nameWarning(step.commandName, written)) {
    warnings.push_back(std::move(*warning));
  }
  const CommentCommand* command = commandNamed(step.commandName);
  if (command == nullptr) return warnings;
  if (command->name == kAppendStringName) {
    // It reads the raw text; what the host parsed as numbers means nothing to it.
    appendTextWarnings(step, written, afterColonBytes, warnings);
  } else {
    // The host splits at ASCII commas and trims ASCII blanks, which the game's
    // code page keeps as they are: the written parameters match the host's.
    const bool matched = written.parameterTexts.size() == step.parameterTexts.size();
    const bool thousands =
        matched && mostNumbers(*command) > 0 && thousandsWarnings(step, written, warnings);
    // Unmatched, the parameters are the plug-in's bytes already.
    const ParsedComment& text = matched ? written : step;
    const CodePage* textCodePage = matched ? codePage : nullptr;
    const auto passes = [&](std::size_t index, std::string_view typed) {
      const std::string fixed = withParameter(text.rawText, index, typed);
      return commentWarnings(parseComment(gameBytes(fixed, textCodePage)), parseComment(fixed), 0,
                             textCodePage)
          .empty();
    };
    numberWarnings(step, text.parameterTexts, textCodePage, *command, thousands, passes, warnings);
  }
  return warnings;
}

std::optional<std::string_view> appendedText(const ParsedComment& step) {
  if (step.commandName != kAppendStringName) return std::nullopt;
  const char* text = appendStringText(step.rawText.c_str());
  return text == nullptr ? std::string_view{} : std::string_view(text);
}

}  // namespace quillmark::harness
