// The main dialog's creation and the message loop of the window thread.
#include "app/message_loop.h"

#include <commctrl.h>

#include "resources/resource.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

HWND createMainDialog(AppState* app) {
    // These classes must be registered before the dialog is created, since a template control of
    // an unregistered class makes CreateDialogParamW fail.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    return CreateDialogParamW(app->instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, mainDialogProc, 0);
}

void runMessageLoop(AppState* app, HWND dialog) {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        handleEscapeKey(app, message);
        // An Escape press goes no further, because IsDialogMessageW would turn it into an IDCANCEL
        // command.
        if (isEscapeKeyDown(message)) continue;
        if (IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void runMainDialog(AppState* app) {
    HWND dialog = createMainDialog(app);
    if (!dialog) {
        MessageBoxW(nullptr, kLowMemoryText, kProductTitle, MB_ICONERROR | MB_TOPMOST);
        return;
    }
    runMessageLoop(app, dialog);
}
