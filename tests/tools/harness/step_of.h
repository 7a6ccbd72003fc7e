// The tests' view of a read step as its own kind.
#pragma once

#include <memory>
#include <stdexcept>

#include "tools/harness/steps/step.h"

namespace quillmark::harness {

// The step as a T; throws, failing the test, when it is of another kind.
template <typename T>
const T& stepAs(const std::unique_ptr<Step>& step) {
  const auto* found = dynamic_cast<const T*>(step.get());
  if (found == nullptr) throw std::logic_error("the step is of another kind");
  return *found;
}

template <typename T>
bool isStep(const std::unique_ptr<Step>& step) {
  return dynamic_cast<const T*>(step.get()) != nullptr;
}

}  // namespace quillmark::harness
