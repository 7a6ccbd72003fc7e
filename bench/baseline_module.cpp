// The benchmarks' baseline: a module whose exports have the plug-in's
// signatures and do nothing, loaded and called exactly as the plug-in is, so
// that a figure over its figure is what the plug-in adds to the host's call.
#include "host/structures.h"

#define QUILLMARK_BASELINE_EXPORT __attribute__((visibility("default")))

extern "C" {

QUILLMARK_BASELINE_EXPORT bool emptyEventCommand(quillmark::ScriptLine*) {
  return true;
}

QUILLMARK_BASELINE_EXPORT bool emptyComment(const char*, const quillmark::CommentData*) {
  return true;
}
}
