// What every kind of step shares.
#include "tools/harness/steps/step.h"

namespace quillmark::harness {

// Builds the code, the text as display quotes it and the parameters in brackets joined by ", ":
// code 101 with parameters 1 and 2 gives 101, the quoted text, then [1, 2]; no parameters give [].
std::string lineText(const EventLine& line, const TextDisplay& display) {
  std::string out = std::to_string(line.code) + " " + display.quoted(line.text) + " [";
  for (std::size_t i = 0; i < line.parameters.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(line.parameters[i]);
  }
  return out + "]";
}

}  // namespace quillmark::harness
