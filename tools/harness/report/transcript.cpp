// The transcript's text.
#include "tools/harness/report/transcript.h"

#include "engine/recorder.h"
#include "tools/harness/steps/expect_record.h"

namespace quillmark::harness {

void Transcript::scriptBegins(const EventScript& script, bool several) {
  if (several) out_ << "script " << script.path << "\n";
  if (script.textNote) {
    out_ << "line " << script.textNote->line << ": " << remarkLine(script.textNote->remark) << "\n";
  }
}

void Transcript::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  out_ << "plug-in loaded, linkVersion " << linkVersion << "\n";
  if (!rulesKnown) {
    out_ << "  " << remarkLine(remark("rules-unknown")) << "\n";
  }
  out_.flush();
}

void Transcript::stepBegins(const Step& step) {
  const std::string heading = step.heading(display_);
  out_ << "line " << step.line() << ": " << heading;
  midLine_ = !heading.ends_with('\n');
  out_.flush();
}

std::string Transcript::crashOutput(const Step* step, const char* callback) const {
  if (step == nullptr) return "  " + remarkLine(remark("plugin-crashed-unloading")) + "\n";
  return std::string(midLine_ ? "\n" : "") + "  " +
         remarkLine(remark("plugin-crashed", {callback})) + "\n";
}

void Transcript::stepEnds(const Step& step, const StepResult& result) {
  out_ << step.shown(result, display_);
  remarks(result.remarks);
  if (result.state) out_ << "  state by the rules: " << *result.state << "\n";
  out_.flush();
  midLine_ = false;
}

void Transcript::stepStopped(const Step&, const std::string& why) {
  out_ << "  stopped: " << why << "\n";
  out_.flush();
}

void Transcript::scriptEnds(const std::vector<Remark>& endRemarks) {
  out_ << "end of script\n";
  remarks(endRemarks);
  out_.flush();
}

void Transcript::pluginUnloaded() {
  out_ << "plug-in unloaded\n";
}

void Transcript::recordFile(const std::optional<std::string>& bytes) {
  if (!bytes) {
    out_ << "no record file\n";
    return;
  }
  const std::size_t lines = recordLines(*bytes).size();
  out_ << "record file: " << bytes->size() << " bytes, " << lines << " lines";
  out_ << (lines == 0 ? "" : ", each line ending in CR LF") << "\n";
  out_ << recordLinesText(*bytes, display_);
}

void Transcript::recordExpectation(const Step& step, const std::optional<std::string>& expected,
                                   bool met, const std::optional<std::string>& actual) {
  out_ << step.kind() << " of line " << step.line() << ": ";
  if (met) {
    out_ << "met\n";
  } else if (!expected) {
    out_ << "not met: the plug-in wrote a record file\n";
  } else {
    out_ << "not met: expected this record file\n" << recordLinesText(*expected, display_);
    out_ << "  first difference: "
         << (actual ? recordDifference(*expected, *actual, display_) : "there is no record file")
         << "\n";
  }
  out_.flush();
}

void Transcript::remarks(const std::vector<Remark>& list) {
  for (const Remark& each : list) out_ << "  " << remarkLine(each) << "\n";
}

}  // namespace quillmark::harness
