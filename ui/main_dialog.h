// The main dialog (dialog 101), as the application creates it. Only app/ and the dialog's
// own file include this header: the features reach the window through ui/ui.h.
#pragma once

#include "app/app_state.h"

// The dialog procedure of dialog 101: builds everything in WM_INITDIALOG and turns commands
// and notifications into calls of the features.
INT_PTR CALLBACK mainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
