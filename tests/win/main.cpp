// Entry point of the window test program. COM is initialised by g_app's constructor.
#include <gtest/gtest.h>

#include "app/app_state.h"

namespace {

// Under Wine on a display without a window manager, hiding a managed top-level window
// waits two seconds for a withdrawal that never comes. Unmanaged windows hide at once; the
// setting is read when a process starts, so it speeds up the runs after the first.
void preferUnmanagedWindowsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    static const wchar_t kNo[] = L"N";
    RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof(kNo));
    RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    preferUnmanagedWindowsUnderWine();
    g_app.instance = GetModuleHandleW(nullptr);
    return RUN_ALL_TESTS();
}
