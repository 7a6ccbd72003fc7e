// The host entry points a plug-in was built for, as its file says, and the
// refusal of a plug-in built for the game's entry points rather than the
// harness's: it would call into whatever the harness's process holds there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::harness {

struct EntryPoints {
  std::uintptr_t releaseString = 0;
  std::uintptr_t setString = 0;
  friend bool operator==(const EntryPoints&, const EntryPoints&) = default;
};

// The entry points a plug-in's file description names ("Quillmark event
// script plug-in for release-string routine 0x00404A10, set-string routine
// 0x00404A40"); nullopt for any other text.
std::optional<EntryPoints> entryPointsInDescription(std::string_view description);

// Throws PluginError when the plug-in at path says it was built for other
// entry points than the simulated host's; the message names both and the
// rehearsal DLL to use. shownName is the plug-in as the author named it;
// besideHarness when it is the default one, beside quillmark-host.
void refusePluginForOtherEntryPoints(const std::string& path, const std::string& shownName,
                                     bool besideHarness);

}  // namespace quillmark::harness
