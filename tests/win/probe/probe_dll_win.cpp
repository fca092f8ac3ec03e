// A DLL of a made-up name that does nothing: it only shows whether a search found it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
