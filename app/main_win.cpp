// Entry point of sorvik.exe. g_app has been built before WinMain runs.
#include "app/message_loop.h"

// The C runtime's start-up of a windowed program: it constructs g_app (whose constructor
// initialises COM) and calls WinMain. Its command line and show command go unused: the command
// line is read as UTF-16 with GetCommandLineW, and the dialog shows itself (WinMain's
// arguments: https://learn.microsoft.com/en-us/windows/win32/api/winbase/nf-winbase-winmain;
// the C runtime's ANSI start-up calls GetStartupInfoA, on every Windows from XP:
// https://learn.microsoft.com/en-us/windows/win32/api/processthreadsapi/nf-processthreadsapi-getstartupinfow).
extern "C" int WinMainCRTStartup();

// The executable's entry point (the linker's -e): the DLL search is narrowed before the C
// runtime starts, so before any library is loaded at run time.
extern "C" int sorvikStart() {
    narrowDllSearch();
    return WinMainCRTStartup();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_app.instance = instance;
    runMainDialog(&g_app);
    return 0;
}
