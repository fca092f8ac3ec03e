// The two options that act on the window at once: always on top and upper-case digests.
#include "shell/shell_ui.h"

#include "resources/resource.h"
#include "ui/ui.h"

namespace {

// The fields whose letters follow the upper-case option, in the order they are handled: the
// File results, the Text results, then the expected values, each SHA-1, MD5, CRC32.
using DigestField = HWND AppState::*DigestRow::*;
constexpr DigestField kCasedFields[] = {&DigestRow::resultEdit, &DigestRow::textResultEdit, &DigestRow::expectedEdit};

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

// Gives the field the style of the option's case and puts its letters into that case.
void setFieldCase(HWND field, bool upperCase) {
    if (!field) return;
    LONG style = GetWindowLongW(field, GWL_STYLE);
    // Only the two case bits change: the page switch hides and shows the result groups,
    // so the visibility bit in particular has to survive.
    style &= ~(upperCase ? ES_LOWERCASE : ES_UPPERCASE);
    style |= upperCase ? ES_UPPERCASE : ES_LOWERCASE;
    SetWindowLongW(field, GWL_STYLE, style);
    recaseField(field, upperCase);
}

} // namespace

void toggleAlwaysOnTop(AppState* app) {
    const bool onTop = flipMenuCheck(app, IDM_ALWAYS_ON_TOP);
    SetWindowPos(app->mainWindow, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void toggleUpperCase(AppState* app) {
    const bool toUpper = flipMenuCheck(app, IDM_UPPERCASE);
    for (DigestField field : kCasedFields) {
        for (const DigestRow& row : kDigestRows) setFieldCase(app->*(row.*field), toUpper);
    }
}
