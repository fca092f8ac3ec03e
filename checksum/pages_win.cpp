// The File and Text pages and their open dialogs.
#include "checksum/checksum_ui.h"

#include <commdlg.h>

#include <string>

#include "checksum/checksum_seams.h"
#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

constexpr int kPathBufferUnits = 512;

// Shows the open dialog with one filter pair; true with the chosen path in buffer.
bool showOpenDialog(AppState* app, const wchar_t* filter, wchar_t (&buffer)[kPathBufferUnits]) {
    buffer[0] = L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = app->mainWindow;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = kPathBufferUnits - 1;
    dialog.lpstrTitle = kOpenTitle;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return g_checksumSeams.openFileDialog(&dialog) != FALSE;
}

// EN_CHANGE of the text field: the Text results no longer belong to the text; show its length.
void onTextChanged(AppState* app, HWND page) {
    clearTextResults(app);
    char count[16];
    wsprintfA(count, "%d", GetWindowTextLengthW(GetDlgItem(page, IDC_TEXT)));
    SetDlgItemTextA(page, IDC_TEXT_LENGTH, count);
}

// WM_CTLCOLOREDIT: red text for an expected value that is not a valid digest.
INT_PTR onColorEdit(AppState* app, HWND page, HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    const DigestRow* digest = digestRowWith(&DigestRow::expectedId, id);
    if (GetDlgItem(page, id) != control || !digest) return FALSE;
    if (!(app->*digest->expectedInvalid)) return FALSE;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kColorRed);
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

void onPageCommand(AppState* app, HWND page, int id, int notification) {
    const DigestRow* expected = digestRowWith(&DigestRow::expectedId, id);
    const DigestRow* browse = digestRowWith(&DigestRow::browseId, id);
    if (id == IDC_BROWSE) {
        chooseInputFile(app);
    } else if (id == IDC_TEXT) {
        if (notification == EN_CHANGE) onTextChanged(app, page);
    } else if (expected) {
        if (notification == EN_CHANGE) {
            validateExpectedValue(app, expected->algorithm);
            verifyOnEdit(app, expected->algorithm);
        }
    } else if (browse) {
        browseChecksumFile(app, browse->algorithm);
    }
}

} // namespace

INT_PTR CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppState* app = &g_app;
    switch (message) {
    case WM_INITDIALOG:
        // The text to hash has no length limit (the edit control's default would cut it).
        if (HWND text = GetDlgItem(window, IDC_TEXT)) SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
        return FALSE;
    case WM_CLOSE:
        EndDialog(window, 0);
        return TRUE;
    case WM_CTLCOLOREDIT:
        return onColorEdit(app, window, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND:
        onPageCommand(app, window, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void chooseInputFile(AppState* app) {
    if (app->run.busy()) {
        refuseWhileBusy(app);
        return;
    }
    wchar_t path[kPathBufferUnits];
    if (showOpenDialog(app, kAllFilesFilter, path)) discoverChecksumFiles(app, path);
}

void browseChecksumFile(AppState* app, HashAlgorithm algorithm) {
    const int length = GetWindowTextLengthW(app->filePathEdit);
    if (length <= 0) {
        setStatus(app, 0, kChooseInputFirst, kColorRed, true);
        return;
    }
    wchar_t checksumPath[kPathBufferUnits];
    if (!showOpenDialog(app, digestRow(algorithm).checksumFilter, checksumPath)) return;
    // The path field as it reads now, which the user may have typed by hand.
    const std::wstring inputPath = controlText(app->filePathEdit);
    loadChecksumFile(app, algorithm, inputPath.c_str(), checksumPath, true);
}
