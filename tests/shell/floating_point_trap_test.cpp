// The module under a host that traps floating-point exceptions: with every
// exception unmasked, no number a comment can carry makes a callback raise
// one, and each still gives its value. Native x86 only, where the CPU delivers
// the trap as SIGFPE; the Windows build checks the status flags instead.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "simulation/loaded_plugin.h"
#include "simulation/simulated_host.h"
#include "simulation/temp_directory.h"
#include "support/number_patterns.h"

namespace quillmark {
namespace {

// Runs in the death test's child: a trap kills it with SIGFPE, a wrong value
// makes it exit 1 after naming the pattern.
[[noreturn]] void runEveryPatternTrapping() {
  const simulation::LoadedPlugin plugin;
  feenableexcept(FE_ALL_EXCEPT);
  int wrong = 0;
  for (const tests::NumberPattern& pattern : tests::numberPatterns()) {
    simulation::SimulatedHost::instance().reset();
    const tests::PatternOutcome outcome =
        tests::runPatternRound(plugin, pattern, [](const char*) {});
    if (outcome.text != std::to_string(pattern.truncated) ||
        outcome.firstParameter != pattern.truncated) {
      std::cerr << pattern.name << ": text " << outcome.text << ", parameter "
                << outcome.firstParameter << '\n';
      ++wrong;
    }
  }
  fedisableexcept(FE_ALL_EXCEPT);
  std::exit(wrong == 0 ? 0 : 1);
}

TEST(FloatingPointTrapTest, NoNumberRaisesAnException) {
  simulation::TempDirectory folder;
  EXPECT_EXIT(runEveryPatternTrapping(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillmark
