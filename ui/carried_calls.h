// The main dialog's own messages that carry a window service called on another thread over
// to the window thread. Only the files of ui/ include this header: the rest of the program
// calls the services themselves (ui/ui.h).
#pragma once

#include "app/app_state.h"

// Runs a call that setStatus, switchPage or setBusyControls carried over from another thread;
// false for any other message. The main dialog procedure passes every message it does not
// handle itself.
bool runCarriedCall(AppState* app, UINT message, LPARAM lParam);
