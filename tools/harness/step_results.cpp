// Counting what a script gave, from its results.
#include "tools/harness/step_results.h"

namespace quillmark::harness {

// Counts breach and warning remarks; a remark of any other kind adds nothing.
void Tally::count(const std::vector<Remark>& remarks) {
  for (const Remark& remark : remarks) {
    if (remark.kind == RemarkKind::breach) ++breaches;
    if (remark.kind == RemarkKind::warning) ++warnings;
  }
}

void Tally::count(const StepResult& result) {
  count(result.remarks);
  // Only expect-line outcomes can be unmet here; record expectations are counted by the overload
  // below.
  if (const auto* expectation = std::get_if<ExpectLineResult>(&result.outcome)) {
    if (!expectation->met) ++unmetExpectations;
  }
}

void Tally::count(const RecordExpectationResult& result) {
  if (!result.met) ++unmetExpectations;
}

// Adds each count, so the tallies of several scripts can be summed.
Tally& Tally::operator+=(const Tally& other) {
  breaches += other.breaches;
  warnings += other.warnings;
  unmetExpectations += other.unmetExpectations;
  return *this;
}

}  // namespace quillmark::harness
