// The run folder's lock in the browser build: always taken. Each run has an
// instance of the program of its own, with its own in-memory files, so no
// other run can share its folder.
#include "tools/harness/run_lock.h"

namespace quillmark::harness {

struct RunLock::Held {};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path&) {
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>()));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() = default;

}  // namespace quillmark::harness
