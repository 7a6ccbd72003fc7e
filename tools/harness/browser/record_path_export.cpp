// Where the plug-in writes its record file, for the JavaScript that hands the
// record's bytes to the page: asked of the plug-in's own source, never restated.
#include <emscripten/emscripten.h>

#include "host/record_path.h"

// The record file's path, relative to the host's current directory.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quillmarkRecordFilePath() {
  return quillmark::kRecordFilePath;
}
