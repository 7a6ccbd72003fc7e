// Reading the entry points from a plug-in's description, and the refusal.
#include "tools/harness/run/plugin_entry_points.h"

#include <charconv>
#include <cstdio>

#include "simulation/simulated_host.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/run/runner.h"

namespace quillmark::harness {
namespace {

// The description must be exactly this part, hex digits, kSetPart, hex digits, and nothing after;
// the "0x" lives in these constants, so takeHex reads bare digits.
constexpr std::string_view kReleasePart =
    "Quillmark event script plug-in for release-string routine 0x";
constexpr std::string_view kSetPart = ", set-string routine 0x";

// A hex number at the start of text, which it then leaves behind.
std::optional<std::uintptr_t> takeHex(std::string_view& text) {
  // from_chars with base 16 takes the longest run of hex digits. When no digit is found, or the
  // value overflows uintptr_t, the result is nullopt and text is left as it was; otherwise text is
  // moved past the digits.
  std::uintptr_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc{} || ptr == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
  return value;
}

// The output is uppercase and zero-padded to at least 8 digits: 0x404A10 gives "0x00404A10".
std::string hex(std::uintptr_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

// Any text after the second number, or a missing number, gives nullopt. The header's example
// yields release 0x404A10 and set 0x404A40.
std::optional<EntryPoints> entryPointsInDescription(std::string_view description) {
  if (!description.starts_with(kReleasePart)) return std::nullopt;
  description.remove_prefix(kReleasePart.size());
  const std::optional<std::uintptr_t> release = takeHex(description);
  if (!release || !description.starts_with(kSetPart)) return std::nullopt;
  description.remove_prefix(kSetPart.size());
  const std::optional<std::uintptr_t> set = takeHex(description);
  if (!set || !description.empty()) return std::nullopt;
  return EntryPoints{*release, *set};
}

// A plug-in without a description, or whose description is not in this form, is let through, as is
// one built for the simulated host's entry points. Only a recognised, different pair throws.
// besideHarness picks the advice.
void refusePluginForOtherEntryPoints(const std::string& path, const std::string& shownName,
                                     bool besideHarness) {
  const std::optional<std::string> description = pluginDescription(path);
  if (!description) return;
  const std::optional<EntryPoints> built = entryPointsInDescription(*description);
  const EntryPoints harness{simulation::kSimulatedReleaseStringEntry,
                            simulation::kSimulatedSetStringEntry};
  if (!built || *built == harness) return;
  const std::string use =
      besideHarness
          ? "the rehearsal DLL, rehearsal\\Quillmark.dll in the kit, belongs beside "
            "quillmark-host: take it from the kit again"
          : "the rehearsal DLL beside quillmark-host (rehearsal\\Quillmark.dll in the kit) is the "
            "one to use: give no --plugin";
  throw PluginError("the plug-in " + shownName +
                    " was built for the game's entry points (release-string routine " +
                    hex(built->releaseString) + ", set-string routine " + hex(built->setString) +
                    "), not the harness's (" + hex(harness.releaseString) + ", " +
                    hex(harness.setString) + "), and cannot be rehearsed; " + use);
}

}  // namespace quillmark::harness
