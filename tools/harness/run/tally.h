// What a run gave as a whole, counted from its step results.
#pragma once

#include <vector>

#include "tools/harness/steps/step.h"

namespace quillmark::harness {

struct Tally {
  int breaches = 0;           // things the plug-in did that break the host's rules
  int warnings = 0;           // likely mistakes of the script's author
  int unmetExpectations = 0;  // expect steps that did not hold

  void count(const std::vector<Remark>& remarks);
  void count(const StepResult& result);
  Tally& operator+=(const Tally& other);
};

}  // namespace quillmark::harness
