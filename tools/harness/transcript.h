// The transcript: what the harness shows of a run, one writer that turns the
// runner's results into text. Every piece is flushed as it is written, and a
// step's first line is written before the plug-in is called, so that a crash
// keeps every step before it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/harness/step_results.h"
#include "tools/harness/text.h"

namespace quillmark::harness {

class Transcript {
 public:
  // display: how the author's bytes are shown.
  explicit Transcript(std::ostream& out, TextDisplay display = {})
      : out_(out), display_(std::move(display)) {}

  // How the author's bytes are shown.
  const TextDisplay& display() const { return display_; }

  // Before a script when several run.
  void scriptBegins(const EventScript& script);
  // What reading the script's text found worth telling, before its steps.
  void textNote(const TextNote& note);
  // rulesKnown: the harness knows the plug-in's rules and predicts its state.
  void pluginLoaded(std::int32_t linkVersion, bool rulesKnown);

  // The step's first line, up to where the plug-in's answer goes.
  void stepBegins(const Step& step);
  // What to write should the plug-in crash in callback now.
  std::string crashLines(const char* callback) const;
  void stepEnds(const StepResult& result);
  // The step could not be carried out, for this reason.
  void stepStopped(const std::string& why);

  void scriptEnds(const std::vector<Remark>& remarks);
  void pluginUnloaded();
  // The record file as the plug-in left it, or none.
  void recordFile(const std::optional<std::string>& bytes);
  void recordExpectation(const RecordExpectationResult& result);

 private:
  void remarks(const std::vector<Remark>& remarks);
  std::ostream& out_;
  const TextDisplay display_;
  bool midLine_ = false;
};

// "101 \"Hi\" [0, 5]"
std::string lineText(const LineSeen& line, const TextDisplay& display);

// The record file's lines, each "  |", a blank and the line in the script's
// escapes: what an 'expect record' step reads back.
std::string recordLinesText(std::string_view bytes, const TextDisplay& display);

}  // namespace quillmark::harness
