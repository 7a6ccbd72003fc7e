// The comment step.
#include "tools/harness/steps/comment.h"

#include <algorithm>

#include "host/structures.h"
#include "simulation/host_structures.h"
#include "tools/harness/check/script_checks.h"
#include "tools/harness/rules/rules_model.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
StepData CommentStep::reading() const {
  CommentResult reading{parsed_.rawText, parsed_.commandName, parsed_.numbers, std::nullopt, false};
  if (const auto text = appendedText(parsed_)) reading.takesText = std::string(*text);
  return reading;
}

std::vector<Remark> CommentStep::check() const {
  // Without written_, the text as written is the plug-in's bytes already.
  if (!written_) return commentWarnings(parsed_, parsed_, afterColonBytes_, nullptr);
  return commentWarnings(parsed_, *written_, afterColonBytes_, codePage_);
}

void CommentStep::run(StepRun& run, StepResult& result) const {
  // The raw text and the parse live in the host's memory, as a host keeps them.
  const char* raw = simulation::textInHostMemory(parsed_.rawText);
  const std::vector<double>& numbers = parsed_.numbers;
  const CommentData* data = simulation::inHostMemory(simulation::commentData(
      parsed_.commandName, parsed_.parameterCount, numbers.empty() ? 0.0 : numbers[0],
      numbers.size() > 1 ? numbers[1] : 0.0));
  CommentResult& gave = std::get<CommentResult>(result.data);
  run.callPlugin([&] { gave.returned = run.plugin().onComment(raw, data); });
  if (RulesModel* rules = run.rules()) {
    result.remarks = rules->comment(raw, *data);
    result.state = rules->predicted();
  }
}

std::unique_ptr<Step> readComment(LineReader& reader, std::size_t line, ScriptReading&) {
  // The raw text is everything after the keyword and one blank, in the game's
  // code page.
  const std::string_view written = reader.rest().empty() ? reader.rest() : reader.rest().substr(1);
  const std::string raw = reader.gameText(written, Escapes::none);
  if (raw.find('\0') != std::string_view::npos) reader.fail("the raw text holds a NUL byte");
  ParsedComment parsed = parseComment(raw);
  if (parsed.commandName.size() >= CommentData::kCommandNameSize) {
    reader.fail("the command name is " + std::to_string(parsed.commandName.size()) +
                " bytes long; the host's field holds at most " +
                std::to_string(CommentData::kCommandNameSize - 1));
  }
  // Where quillmark_append_string's text starts depends on how many bytes
  // the character after the colon takes in the game's code page.
  std::size_t afterColonBytes = 0;
  if (const std::size_t colon = written.find(':'); colon != std::string_view::npos) {
    const std::string_view after = written.substr(colon + 1);
    if (!after.empty()) {
      const std::size_t length = std::max<std::size_t>(firstUtf8Character(after).length, 1);
      afterColonBytes = reader.gameText(after.substr(0, length), Escapes::none).size();
    }
  }
  return std::make_unique<CommentStep>(line, std::move(parsed), written, afterColonBytes,
                                       reader.codePage());
}

}  // namespace quillmark::harness
