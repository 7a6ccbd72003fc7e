// A plug-in a host must refuse, for the harness's tests: its linkVersion is
// ODD_LINK_VERSION, and with ODD_WITHOUT_EXIT it lacks the onExit export.
#include <cstdint>

#if defined(_WIN32)
#define ODD_EXPORT __declspec(dllexport)
#else
#define ODD_EXPORT __attribute__((visibility("default")))
#endif

struct CommentData;
struct ScriptLine;

extern "C" {

ODD_EXPORT std::int32_t linkVersion = ODD_LINK_VERSION;

ODD_EXPORT void onInitTitleScreen() {}

ODD_EXPORT bool onComment(const char*, const CommentData*) {
  return true;
}

ODD_EXPORT bool onEventCommand(ScriptLine*) {
  return true;
}

#if !defined(ODD_WITHOUT_EXIT)
ODD_EXPORT void onExit() {}
#endif
}
