// How a remark reads: its message with its values, the author's texts in it
// shown as the transcript shows the steps' text.
#pragma once

#include <string>

#include "tools/harness/remarks/remark.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {

// The message with its values, each author's text in double quotes by display.
std::string remarkMessage(const Remark& remark, const TextDisplay& display);

// The remark as the transcript and --check show it, after the indent:
// "warning[overwrite-left-armed]: the overwrite is still armed",
// "!! [code-changed] the plug-in changed the line's code".
std::string remarkLine(const Remark& remark, const TextDisplay& display);

}  // namespace quillmark::harness
