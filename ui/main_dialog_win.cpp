// The main dialog (dialog 101): its set-up, its commands and notifications, the colours of
// the status lines and of mismatching results, the taskbar object, and closing.
#include "ui/main_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include "checksum/checksum_ui.h"
#include "engine/engine.h"
#include "resources/resource.h"
#include "shell/shell_ui.h"
#include "ui/carried_calls.h"
#include "ui/ui.h"

namespace {

// One row of the tooltip table: in which window the control sits, the control, its text.
enum class ToolHost { FilePage, TextPage, MainDialog };
struct ToolRow {
    ToolHost host;
    int controlId;
    const wchar_t* text;
};

// The tools in the order of their registration.
constexpr ToolRow kToolRows[] = {
    {ToolHost::FilePage, IDC_FILE_PATH, kFilePathTip},
    {ToolHost::FilePage, IDC_BROWSE, kBrowseTip},
    {ToolHost::FilePage, IDC_SHA1_EXPECTED, kSha1ExpectedTip},
    {ToolHost::FilePage, IDC_MD5_EXPECTED, kMd5ExpectedTip},
    {ToolHost::FilePage, IDC_CRC32_EXPECTED, kCrc32ExpectedTip},
    {ToolHost::FilePage, IDC_SHA1_VERIFY_LABEL, kSha1VerifyLabelTip},
    {ToolHost::FilePage, IDC_MD5_VERIFY_LABEL, kMd5VerifyLabelTip},
    {ToolHost::FilePage, IDC_CRC32_VERIFY_LABEL, kCrc32VerifyLabelTip},
    {ToolHost::FilePage, IDC_SHA1_BROWSE, kSha1BrowseTip},
    {ToolHost::FilePage, IDC_MD5_BROWSE, kMd5BrowseTip},
    {ToolHost::FilePage, IDC_CRC32_BROWSE, kCrc32BrowseTip},
    {ToolHost::TextPage, IDC_TEXT, kTextTip},
    {ToolHost::TextPage, IDC_ASCII, kAsciiTip},
    {ToolHost::TextPage, IDC_UNICODE, kUnicodeTip},
    {ToolHost::TextPage, IDC_TEXT_LENGTH, kTextLengthTip},
    {ToolHost::MainDialog, IDC_SHA1_RESULT, kSha1ResultTip},
    {ToolHost::MainDialog, IDC_SHA1_TEXT_RESULT, kSha1ResultTip},
    {ToolHost::MainDialog, IDC_SHA1_CHECK, kSha1CheckTip},
    {ToolHost::MainDialog, IDC_MD5_RESULT, kMd5ResultTip},
    {ToolHost::MainDialog, IDC_MD5_TEXT_RESULT, kMd5ResultTip},
    {ToolHost::MainDialog, IDC_MD5_CHECK, kMd5CheckTip},
    {ToolHost::MainDialog, IDC_CRC32_RESULT, kCrc32ResultTip},
    {ToolHost::MainDialog, IDC_CRC32_TEXT_RESULT, kCrc32ResultTip},
    {ToolHost::MainDialog, IDC_CRC32_CHECK, kCrc32CheckTip},
    {ToolHost::MainDialog, IDC_COPY, kCopyTip},
    {ToolHost::MainDialog, IDC_SAVE, kSaveTip},
    {ToolHost::MainDialog, IDC_FILE_STATUS, kStatusTip},
    {ToolHost::MainDialog, IDC_TEXT_STATUS, kStatusTip},
    {ToolHost::MainDialog, IDC_PROGRESS, kProgressTip},
    {ToolHost::MainDialog, IDC_CALCULATE, kCalculateTip},
};
static_assert(sizeof kToolRows / sizeof kToolRows[0] == 30, "thirty tools");

HWND toolHostWindow(AppState* app, ToolHost host) {
    switch (host) {
    case ToolHost::FilePage: return app->filePage;
    case ToolHost::TextPage: return app->textPage;
    default: return app->mainWindow;
    }
}

void insertTab(HWND tabControl, int index, const wchar_t* text) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(tabControl, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

// Places both pages over the display area of the tab control, just above it in z-order.
void placePages(AppState* app) {
    RECT area;
    GetClientRect(app->tabControl, &area);
    SendMessageW(app->tabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    POINT corner = {area.left, area.top};
    ClientToScreen(app->tabControl, &corner);
    ScreenToClient(app->mainWindow, &corner);
    const UINT flags = SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SetWindowPos(app->filePage, app->tabControl, corner.x, corner.y, width, height, flags);
    SetWindowPos(app->textPage, app->tabControl, corner.x, corner.y, width, height, flags);
}

HFONT createStatusFont() {
    LOGFONTW font = {};
    font.lfHeight = 25;
    font.lfWeight = 600;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_STRING_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(font.lfFaceName, L"Microsoft Sans Serif", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

HWND createTooltipWindow(AppState* app) {
    return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, app->mainWindow, nullptr,
                           app->instance, nullptr);
}

// Registers the tools of the table with tooltipWindow.
void addTooltips(AppState* app) {
    TOOLINFOW tool;
    ZeroMemory(&tool, sizeof(tool));
    tool.cbSize = app->toolInfoSize;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hinst = app->instance;
    for (const ToolRow& row : kToolRows) {
        HWND control = GetDlgItem(toolHostWindow(app, row.host), row.controlId);
        tool.hwnd = control;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        GetClientRect(control, &tool.rect);
        tool.lpszText = const_cast<wchar_t*>(row.text);
        SendMessageW(app->tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Takes the handles of the File page's controls; each verification label starts empty-handed.
void takeFilePageControls(AppState* app) {
    HWND page = app->filePage;
    app->filePathEdit = GetDlgItem(page, IDC_FILE_PATH);
    for (const DigestRow& row : kDigestRows) {
        app->*row.expectedEdit = GetDlgItem(page, row.expectedId);
        app->*row.verifyLabel = GetDlgItem(page, row.verifyLabelId);
        SetWindowTextW(app->*row.verifyLabel, kNoFileFound);
    }
}

void takeTextPageControls(AppState* app) {
    app->textEdit = GetDlgItem(app->textPage, IDC_TEXT);
    CheckDlgButton(app->textPage, IDC_ASCII, BST_CHECKED);
    app->textLengthEdit = GetDlgItem(app->textPage, IDC_TEXT_LENGTH);
    SetWindowTextW(app->textLengthEdit, kEmptyTextLength);
}

void setUpStatusLabels(AppState* app) {
    app->statusFont = createStatusFont();
    app->fileStatusLabel = GetDlgItem(app->mainWindow, IDC_FILE_STATUS);
    app->textStatusLabel = GetDlgItem(app->mainWindow, IDC_TEXT_STATUS);
    SendMessageW(app->fileStatusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(app->statusFont), TRUE);
    SendMessageW(app->textStatusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(app->statusFont), TRUE);
}

BOOL onInitDialog(AppState* app, HWND window) {
    app->mainWindow = window;
    app->mainMenu = GetMenu(window);
    app->appIcon = LoadIconW(app->instance, MAKEINTRESOURCEW(IDI_APP));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(app->appIcon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(app->appIcon));

    for (const DigestRow& row : kDigestRows) {
        app->*row.resultEdit = GetDlgItem(window, row.resultId);
        app->*row.textResultEdit = GetDlgItem(window, row.textResultId);
        CheckDlgButton(window, row.checkBoxId, BST_CHECKED);
    }

    app->progressBar = GetDlgItem(window, IDC_PROGRESS);
    SendMessageW(app->progressBar, PBM_SETRANGE32, 0, kProgressRange);

    app->tabControl = GetDlgItem(window, IDC_TAB);
    insertTab(app->tabControl, 0, kFileTabText);
    insertTab(app->tabControl, 1, kTextTabText);

    app->textPage = CreateDialogParamW(app->instance, MAKEINTRESOURCEW(IDD_TEXT_PAGE), window, pageProc, 0);
    app->filePage = CreateDialogParamW(app->instance, MAKEINTRESOURCEW(IDD_FILE_PAGE), window, pageProc, 0);
    app->currentPage = 0;
    placePages(app);

    takeFilePageControls(app);
    takeTextPageControls(app);
    setUpStatusLabels(app);

    app->tooltipWindow = createTooltipWindow(app);
    if (app->tooltipWindow) addTooltips(app);

    loadSettings(app);
    detectExplorerIntegration(app);
    handleCommandLine(app);
    if (app->autoCalculate) startHashJob(app);
    return TRUE;
}

BOOL onCommand(AppState* app, WORD id) {
    switch (id) {
    case IDC_CALCULATE: startHashJob(app); return TRUE;
    case IDC_SAVE: saveSelectedHashes(app); return TRUE;
    case IDC_COPY: copyReport(app); return TRUE;
    case IDM_ONLINE_HELP: openOnlineHelp(app); return TRUE;
    case IDM_WEB_PAGE: openHomePage(app); return TRUE;
    case IDM_ABOUT: showAboutBox(app); return TRUE;
    case IDM_ALWAYS_ON_TOP: toggleAlwaysOnTop(app); return TRUE;
    case IDM_EXPLORER: toggleExplorerIntegration(app); return TRUE;
    case IDM_UPPERCASE: toggleUpperCase(app); return TRUE;
    case IDM_AUTO_ON_DROP:
    case IDM_AUTO_ON_CMDLINE: flipMenuCheck(app, id); return TRUE;
    default: return FALSE;
    }
}

// The brush and colours of a static control or read-only edit; 0 for the default colours.
INT_PTR onControlColor(AppState* app, HDC dc, HWND control) {
    COLORREF color;
    if (control == app->fileStatusLabel) {
        color = app->fileStatusColor;
    } else if (control == app->textStatusLabel) {
        color = app->textStatusColor;
    } else {
        bool mismatch = false;
        for (const DigestRow& row : kDigestRows)
            if (control == app->*row.resultEdit && app->*row.mismatch) mismatch = true;
        if (!mismatch) return FALSE;
        color = kColorRed;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// The shell made the taskbar button: take the taskbar object once.
void onTaskbarButtonCreated(AppState* app) {
    if (app->taskbarList) return;
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))) ||
        !list)
        return;
    if (FAILED(list->HrInit())) {
        list->Release();
        return;
    }
    app->taskbarList = list;
}

// Closing during a job asks first; a confirmed close leaves the job to end with the process.
void onClose(AppState* app, HWND window) {
    const bool duringRun = app->workerThread && app->jobRunning;
    if (duringRun) {
        const int answer = MessageBoxW(window, kCloseDuringJobQuestion, kProductTitle, MB_YESNOCANCEL | MB_ICONWARNING);
        if (answer != IDYES) return;
        CloseHandle(app->workerThread);
        app->workerThread = nullptr;
    }
    // The worker, during its run or past it, is left to end with the process; a press that
    // waited for a dialog is dropped with the window.
    app->run.windowClosing(duringRun);
    DestroyWindow(window);
}

}  // namespace

INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppState* app = &g_app;
    switch (message) {
    case WM_INITDIALOG: return onInitDialog(app, window);
    case WM_COMMAND: return onCommand(app, LOWORD(wParam));
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code != static_cast<UINT>(TCN_SELCHANGE)) return FALSE;
        switchPage(app);
        return TRUE;
    case WM_TIMER: onStatusTimer(app, wParam); return TRUE;
    case WM_CTLCOLORSTATIC: return onControlColor(app, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DROPFILES: handleDroppedFiles(app, reinterpret_cast<HDROP>(wParam)); return TRUE;
    case WM_CLOSE: onClose(app, window); return TRUE;
    case kPendingPressMessage: runHandedBackPress(app, static_cast<int16_t>(wParam)); return TRUE;
    case WM_ENABLE:
        if (wParam) onMainWindowEnabled(app);
        return FALSE;
    case WM_DESTROY:
        saveSettings(app);
        PostQuitMessage(0);
        return TRUE;
    default: break;
    }
    if (app->taskbarButtonCreatedMsg != 0 && message == app->taskbarButtonCreatedMsg) {
        onTaskbarButtonCreated(app);
        return TRUE;
    }
    if (runCarriedCall(app, message, lParam)) return TRUE;
    return FALSE;
}
