// The folder step.
#include "tools/harness/steps/folder.h"

namespace quillmark::harness {

void FolderStep::run(StepRun& run, StepResult&) const {
  // A problem making or removing the folder stops the step as a StepError.
  if (const std::optional<std::string> problem = run.setRecordFolder(present_)) {
    throw StepError(*problem);
  }
}

std::unique_ptr<Step> readFolder(LineReader& reader, std::size_t line, ScriptReading&) {
  const std::string_view state = reader.word();
  // The line must hold exactly one word, and only one of these two.
  if ((state != "present" && state != "missing") || !reader.atEnd()) {
    reader.fail("must be followed by 'present' or 'missing'");
  }
  return std::make_unique<FolderStep>(line, state == "present");
}

}  // namespace quillmark::harness
