// The Help menu, the About box and its two link labels.
#include "shell/shell_ui.h"

#include "resources/addresses.h"
#include "resources/colors.h"
#include "resources/resource.h"
#include "shell/shell_seams.h"

namespace {

INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK linkLabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The system's hand cursor, loaded on first use and shared for the life of the process.
HCURSOR handCursor = nullptr;

void openAddress(AppState* app, const char16_t* address) {
    g_shellSeams.shellOpen(app->mainWindow, nullptr, wide(address), nullptr, nullptr, SW_SHOWNORMAL);
}

bool isLink(AppState* app, HWND control) {
    return control != nullptr && (control == app->aboutWebLink || control == app->aboutMailLink);
}

// Subclasses one label with linkLabelProc and returns its previous procedure.
WNDPROC subclassLink(HWND label) {
    if (!label) return nullptr;
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(linkLabelProc)));
}

INT_PTR onAboutInit(AppState* app, HWND dialog) {
    app->aboutWebLink = GetDlgItem(dialog, IDC_ABOUT_WEB_LINK);
    app->aboutMailLink = GetDlgItem(dialog, IDC_ABOUT_MAIL_LINK);
    app->aboutWebLinkProc = subclassLink(app->aboutWebLink);
    app->aboutMailLinkProc = subclassLink(app->aboutMailLink);
    return TRUE;
}

INT_PTR onAboutColor(AppState* app, HDC dc, HWND control) {
    if (!isLink(app, control)) return FALSE;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kColorBlue);
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

INT_PTR onAboutCommand(AppState* app, HWND dialog, WORD id) {
    switch (id) {
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    case IDC_ABOUT_WEB_LINK: openAddress(app, kHomePageAddress); return TRUE;
    case IDC_ABOUT_MAIL_LINK: openAddress(app, kSupportMailAddress); return TRUE;
    default: return FALSE;
    }
}

} // namespace

void openOnlineHelp(AppState* app) { openAddress(app, kHelpAddress); }

void openHomePage(AppState* app) { openAddress(app, kHomePageAddress); }

void showAboutBox(AppState* app) {
    DialogBoxParamW(app->instance, MAKEINTRESOURCEW(IDD_ABOUT), app->mainWindow, aboutDialogProc, 0);
}

namespace {

INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppState* app = &g_app;
    switch (message) {
    case WM_INITDIALOG: return onAboutInit(app, window);
    case WM_CTLCOLORSTATIC: return onAboutColor(app, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND: return onAboutCommand(app, window, LOWORD(wParam));
    case WM_CLOSE: EndDialog(window, 0); return TRUE;
    default: return FALSE;
    }
}

LRESULT CALLBACK linkLabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppState* app = &g_app;
    if (message == WM_SETCURSOR) {
        if (!handCursor) handCursor = LoadCursorW(nullptr, IDC_HAND);
        SetCursor(handCursor);
        return TRUE;
    }
    const WNDPROC previous = window == app->aboutWebLink ? app->aboutWebLinkProc : app->aboutMailLinkProc;
    if (!previous) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

} // namespace
