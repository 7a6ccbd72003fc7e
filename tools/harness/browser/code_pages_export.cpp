// The table of code pages, for the JavaScript around the browser build (the
// bundle, which hands it to the page): asked of the harness's own table
// (read/code_pages.h), never restated.
#include <emscripten/emscripten.h>

#include <string>

#include "tools/harness/read/code_pages.h"

// The table as JSON (codePageTableJson).
extern "C" EMSCRIPTEN_KEEPALIVE const char* quillmarkCodePages() {
  static const std::string table = quillmark::harness::codePageTableJson();
  return table.c_str();
}
