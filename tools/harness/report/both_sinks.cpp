// Two sinks given every result of one run (both_sinks.h).
#include "tools/harness/report/both_sinks.h"

namespace quillmark::harness {

// Each event goes to the first sink and then the second, so anything the second writes for an
// event comes after what the first wrote for it. The same order holds in every method here.
void BothSinks::scriptChecked(const EventScript& script, const std::vector<StepWarning>& warnings) {
  first_->scriptChecked(script, warnings);
  second_->scriptChecked(script, warnings);
}

void BothSinks::scriptsRefused(const ScriptError& error) {
  first_->scriptsRefused(error);
  second_->scriptsRefused(error);
}

void BothSinks::scriptBegins(const EventScript& script, bool several) {
  first_->scriptBegins(script, several);
  second_->scriptBegins(script, several);
}

void BothSinks::pluginLoaded(std::int32_t linkVersion, bool rulesKnown) {
  first_->pluginLoaded(linkVersion, rulesKnown);
  second_->pluginLoaded(linkVersion, rulesKnown);
}

void BothSinks::stepBegins(const StepResult& result) {
  first_->stepBegins(result);
  second_->stepBegins(result);
}

// The run's crash text is the first sink's, whole. Only the output of the second sink's crash text
// is kept, as the beside member; the rest of the second's CrashText is dropped.
CrashText BothSinks::crashText(const std::string& path, const StepResult* step) const {
  CrashText text = first_->crashText(path, step);
  text.beside = second_->crashText(path, step).output;
  return text;
}

void BothSinks::stepEnds(const StepResult& result) {
  first_->stepEnds(result);
  second_->stepEnds(result);
}

void BothSinks::stepStopped(const StepResult& result, const std::string& why) {
  first_->stepStopped(result, why);
  second_->stepStopped(result, why);
}

void BothSinks::scriptEnds(const std::vector<Remark>& remarks) {
  first_->scriptEnds(remarks);
  second_->scriptEnds(remarks);
}

// Forwarded to both sinks even when one of them does nothing on unloading.
void BothSinks::pluginUnloaded() {
  first_->pluginUnloaded();
  second_->pluginUnloaded();
}

void BothSinks::recordFile(const std::optional<std::string>& bytes) {
  first_->recordFile(bytes);
  second_->recordFile(bytes);
}

void BothSinks::recordChecked(const RecordChecked& check) {
  first_->recordChecked(check);
  second_->recordChecked(check);
}

// The same tally, status and error text reach both sinks, so their closing counts agree.
void BothSinks::runEnds(const Tally& tally, int exitStatus, const std::string& errors) {
  first_->runEnds(tally, exitStatus, errors);
  second_->runEnds(tally, exitStatus, errors);
}

}  // namespace quillmark::harness
