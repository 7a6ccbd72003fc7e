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

#include "support/fake_host.h"
#include "support/loaded_module.h"
#include "support/number_patterns.h"
#include "support/plugin_exports.h"
#include "support/temp_directory.h"

namespace quillmark {
namespace {

// Runs in the death test's child: a trap kills it with SIGFPE, a wrong value
// makes it exit 1 after naming the pattern.
[[noreturn]] void runEveryPatternTrapping() {
  testing::LoadedModule module(testing::pluginPathBesideExecutable());
  const testing::PluginExports exports = testing::requirePluginExports(module);
  feenableexcept(FE_ALL_EXCEPT);
  int wrong = 0;
  for (const testing::NumberPattern& pattern : testing::numberPatterns()) {
    testing::FakeHost::instance().reset();
    const testing::PatternOutcome outcome =
        testing::runPatternRound(exports, pattern, [](const char*) {});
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
  testing::TempDirectory folder;
  EXPECT_EXIT(runEveryPatternTrapping(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillmark
