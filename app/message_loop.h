// The main dialog as the program runs it: its creation and the message loop. The program's
// start (app/main_win.cpp), the tests and the benchmark call these; nothing below them does.
#pragma once

#include "app/app_state.h"

// Creates the main dialog (dialog 101) modeless; null when that fails.
HWND createMainDialog(AppState* app);
// Runs the message loop for the dialog until the quit message.
void runMessageLoop(AppState* app, HWND dialog);
// createMainDialog, the low-memory box on failure, then the loop.
void runMainDialog(AppState* app);
