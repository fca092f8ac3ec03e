// Entry point of sorvik.exe. g_app has been built before this runs.
#include "app/app_state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    g_app.instance = instance;
    runMainDialog(&g_app);
    return 0;
}
