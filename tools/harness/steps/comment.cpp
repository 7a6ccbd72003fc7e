// The comment step.
#include "tools/harness/steps/comment.h"

#include "host/records.h"
#include "simulation/host_structures.h"
#include "tools/harness/check/script_checks.h"
#include "tools/harness/rules/rules_model.h"

namespace quillmark::harness {
namespace {

// What the comment's command takes from it, as the host parsed it.
std::string commentTaken(const StepResult& result, const TextDisplay& display) {
  if (result.takesText) {
    // The host's parameters mean nothing to this command: show what it takes.
    return "text " + display.quoted(*result.takesText);
  }
  const std::vector<double>& numbers = result.numbers;
  if (numbers.empty()) return "no parameters";
  std::string out =
      std::to_string(numbers.size()) + (numbers.size() == 1 ? " parameter [" : " parameters [");
  out += numberText(numbers[0]);
  if (numbers.size() > 1) out += ", " + numberText(numbers[1]);
  if (numbers.size() > 2) out += ", ...";
  return out + "]";
}

}  // namespace

std::vector<Remark> CommentStep::check() const {
  return commentWarnings(parsed_, written_ ? *written_ : parsed_);
}

void CommentStep::run(StepRun& run, StepResult& result) const {
  // The raw text and the parse live in the host's memory, as a host keeps them.
  const char* raw = simulation::textInHostMemory(parsed_.rawText);
  const std::vector<double>& numbers = parsed_.numbers;
  const CommentData* data = simulation::inHostMemory(simulation::commentData(
      parsed_.commandName, parsed_.parameterCount, numbers.empty() ? 0.0 : numbers[0],
      numbers.size() > 1 ? numbers[1] : 0.0));
  result.callback = "onComment";
  result.handedText = parsed_.rawText;
  result.command = parsed_.commandName;
  result.numbers = numbers;
  if (const auto text = appendedText(parsed_)) result.takesText = std::string(*text);
  run.callPlugin("onComment", [&] { result.returned = run.plugin().onComment(raw, data); });
  if (RulesModel* rules = run.rules()) {
    result.remarks = rules->comment(raw, *data);
    result.state = rules->stateText();
  }
}

std::string CommentStep::heading(const TextDisplay& display) const {
  return "comment " + display.quoted(parsed_.rawText) + "\n";
}

std::string CommentStep::shown(const StepResult& result, const TextDisplay& display) const {
  return "  command " + display.quoted(parsed_.commandName) + ", " + commentTaken(result, display) +
         (result.returned.value_or(false) ? " -> true\n" : " -> false\n");
}

std::unique_ptr<Step> readComment(LineReader& reader, std::size_t line, const Step*) {
  // The raw text is everything after the keyword and one blank, in the game's
  // code page.
  const std::string_view written = reader.rest().empty() ? reader.rest() : reader.rest().substr(1);
  const std::string raw = reader.gameText(written);
  if (raw.find('\0') != std::string_view::npos) reader.fail("the raw text holds a NUL byte");
  ParsedComment parsed = parseComment(raw);
  if (parsed.commandName.size() >= CommentData::kCommandNameSize) {
    reader.fail("the command name is " + std::to_string(parsed.commandName.size()) +
                " bytes long; the host's field holds at most " +
                std::to_string(CommentData::kCommandNameSize - 1));
  }
  return std::make_unique<CommentStep>(line, std::move(parsed), written);
}

}  // namespace quillmark::harness
