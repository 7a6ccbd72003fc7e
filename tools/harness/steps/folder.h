// The step 'folder present' or 'folder missing': the record file's folder is
// made to exist, or removed with what it holds.
#pragma once

#include <memory>

#include "tools/harness/read/line_reader.h"
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

class FolderStep : public Step {
 public:
  FolderStep(std::size_t line, bool present) : Step(line), present_(present) {}
  StepData reading() const override { return FolderResult{present_}; }
  void run(StepRun& run, StepResult& result) const override;

  bool present() const { return present_; }

 private:
  bool present_;
};

std::unique_ptr<Step> readFolder(LineReader& reader, std::size_t line, ScriptReading& reading);

}  // namespace quillmark::harness
