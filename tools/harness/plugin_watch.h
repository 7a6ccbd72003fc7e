// Predicts what the plug-in holds between callbacks, for the script's author:
// the engine's own code runs on a state of the watch's own beside the plug-in,
// so the transcript can show the state the plug-in's rules give after each
// step, and warn where a script likely does not do what its author meant. It
// reads nothing from the plug-in, and never changes what the plug-in is given
// or what runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/plugin_state.h"
#include "host/records.h"
#include "tools/harness/event_script.h"
#include "tools/harness/step_results.h"
#include "tools/harness/text.h"

namespace quillmark::harness {

class PluginWatch {
 public:
  // display: how the author's text is shown in the state and the remarks.
  explicit PluginWatch(TextDisplay display = {}) : display_(std::move(display)) {}

  // After the plug-in got the comment: the command, if any, on the watch's
  // state, and what the change means that an author may not expect.
  // REQUIRES: rawText and data are what the plug-in got.
  std::vector<Remark> comment(const char* rawText, const CommentData& data);

  // Before the plug-in gets the line: what the armed overwrite and the
  // recorder will do with it that an author may not expect (passed over,
  // values dropped or written twice, nothing to write, not recorded); then the
  // same on the watch's state. recordFolderPresent: whether the record file's
  // folder exists now.
  std::vector<Remark> event(const EventStep& step, bool recordFolderPresent);

  // The title screen's reset, and what it dropped.
  std::vector<Remark> titleScreen();
  void exit() { exited_ = true; }

  // What is left at the end of the script that an author may have forgotten.
  std::vector<Remark> endRemarks() const;

  // The predicted state, shortly: "text "...", values [5]=10, armed, recording, index 6".
  std::string stateText() const;

 private:
  void recordingWarnings(bool recordFolderPresent, std::vector<Remark>& remarks);

  const TextDisplay display_;
  PluginState state_;
  bool exited_ = false;
  bool recordOpened_ = false;       // the plug-in has opened the record file, by the rules
  bool folderMissingSaid_ = false;  // since the folder was last seen
};

}  // namespace quillmark::harness
