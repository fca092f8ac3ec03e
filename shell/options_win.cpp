// The two options that act on the window at once: always on top and upper-case digests.
#include "shell/shell_ui.h"

#include "resources/resource.h"
#include "ui/ui.h"

namespace {

void recaseField(HWND field, bool upperCase);

// The nine fields whose letters follow the upper-case option, in the order they are handled.
void caseFields(AppState* app, HWND (&fields)[9]) {
    HWND all[9] = {app->sha1ResultEdit,     app->md5ResultEdit,     app->crc32ResultEdit,
                   app->sha1TextResultEdit, app->md5TextResultEdit, app->crc32TextResultEdit,
                   app->sha1ExpectedEdit,   app->md5ExpectedEdit,   app->crc32ExpectedEdit};
    for (int i = 0; i < 9; ++i) fields[i] = all[i];
}

} // namespace

void toggleAlwaysOnTop(AppState* app) {
    const bool wasOnTop = menuItemChecked(app, IDM_ALWAYS_ON_TOP);
    CheckMenuItem(app->mainMenu, IDM_ALWAYS_ON_TOP, MF_BYCOMMAND | (wasOnTop ? MF_UNCHECKED : MF_CHECKED));
    SetWindowPos(app->mainWindow, wasOnTop ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void toggleUpperCase(AppState* app) {
    const bool toUpper = !menuItemChecked(app, IDM_UPPERCASE);
    CheckMenuItem(app->mainMenu, IDM_UPPERCASE, MF_BYCOMMAND | (toUpper ? MF_CHECKED : MF_UNCHECKED));

    HWND fields[9];
    caseFields(app, fields);
    for (HWND field : fields) {
        if (!field) continue;
        LONG style = GetWindowLongW(field, GWL_STYLE);
        // Only the two case bits change: the page switch hides and shows the result groups,
        // so the visibility bit in particular has to survive.
        style &= ~(toUpper ? ES_LOWERCASE : ES_UPPERCASE);
        style |= toUpper ? ES_UPPERCASE : ES_LOWERCASE;
        SetWindowLongW(field, GWL_STYLE, style);
        recaseField(field, toUpper);
    }
}

namespace {

// Puts the field's letters into the case of the option; its style only cases what comes in.
void recaseField(HWND field, bool upperCase) {
    std::wstring text = controlText(field);
    if (text.empty()) return;
    for (wchar_t& unit : text) {
        if (upperCase && unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - 0x20);
        if (!upperCase && unit >= L'A' && unit <= L'Z') unit = static_cast<wchar_t>(unit + 0x20);
    }
    SetWindowTextW(field, text.c_str());
}

} // namespace
