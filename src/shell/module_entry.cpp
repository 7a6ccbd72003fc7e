// The module entry. The state is built before it sees the attach notification
// and torn down after the detach notification, so it has nothing to do.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
