// Counting what a run gave.
#include "tools/harness/run/tally.h"

namespace quillmark::harness {

// Only breaches and warnings are counted; any other kind, such as a note, is not.
void Tally::count(const std::vector<Remark>& remarks) {
  for (const Remark& remark : remarks) {
    if (remark.kind == RemarkKind::breach) ++breaches;
    if (remark.kind == RemarkKind::warning) ++warnings;
  }
}

// A step counts as an unmet expectation only when its data holds an ExpectLineResult whose met is
// false.
void Tally::count(const StepResult& result) {
  count(result.remarks);
  const auto* expected = std::get_if<ExpectLineResult>(&result.data);
  if (expected != nullptr && !expected->met) ++unmetExpectations;
}

// Each count is added field by field, so the tallies of several scripts sum to one.
Tally& Tally::operator+=(const Tally& other) {
  breaches += other.breaches;
  warnings += other.warnings;
  unmetExpectations += other.unmetExpectations;
  return *this;
}

}  // namespace quillmark::harness
