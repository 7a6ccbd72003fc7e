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
#include <vector>

#include "engine/plugin_state.h"
#include "host/records.h"
#include "tools/host/event_script.h"

namespace quillmark::host {

// Warnings about a comment line itself: a command word close to a command's
// name, or a quillmark_append_string whose text does not start where its
// author likely meant.
std::vector<std::string> commentWarnings(const CommentStep& step);

// The text that quillmark_append_string takes from the comment; none for a
// comment of another command word.
std::optional<std::string_view> appendedText(const CommentStep& step);

class PluginWatch {
 public:
  // After the plug-in got the comment: the command, if any, on the watch's state.
  // REQUIRES: rawText and data are what the plug-in got.
  void comment(const char* rawText, const CommentData& data);

  // Before the plug-in gets the line: what the armed overwrite will do with it
  // that an author may not expect (passed over, values dropped); then the same
  // on the watch's state.
  std::vector<std::string> event(const EventStep& step);

  void titleScreen();
  void exit() { exited_ = true; }

  // What is left at the end of the script that an author may have forgotten.
  std::vector<std::string> endWarnings() const;

  // The predicted state, shortly: "text "...", values [5]=10, armed, recording, index 6".
  std::string stateText() const;

 private:
  PluginState state_;
  bool exited_ = false;
};

}  // namespace quillmark::host
