// The window services that every feature uses: the status lines, the page switch, the busy
// state, the Escape key and the check marks of the menu.
#pragma once

#include "app/app_state.h"
#include "resources/colors.h"
#include "resources/texts.h"

// Whether the main menu's item command carries its check mark: the live value of an option.
// False for an item the menu lacks, and once the menu is gone.
bool menuItemChecked(AppState* app, UINT command);

// Shows text on a page's status line (0 File, other Text, -1 the page shown) in color,
// lasting or timed. Callable from any thread; the change is applied on the window thread.
void setStatus(AppState* app, int16_t page, const wchar_t* text, COLORREF color, bool timed);
// WM_TIMER of the main dialog: timers 1 (File) and 2 (Text) let a timed text expire.
void onStatusTimer(AppState* app, UINT_PTR timerId);
// Shows the page that the tab control has selected. Callable from any thread.
void switchPage(AppState* app);
// Busy (true) or idle (false) state of the controls, for jobPage.
void setBusyControls(AppState* app, bool busy);
// The range of a run's progress, on the progress bar and on the taskbar button: thousandths.
constexpr uint32_t kProgressRange = 1000;
// Called by the message loop for every message: the Escape key resets the page shown.
void handleEscapeKey(AppState* app, const MSG& message);
// The key-down of Escape. The loop handles it with handleEscapeKey alone and passes it on to
// no control: a multi-line edit would otherwise close the page it sits on.
inline bool isEscapeKeyDown(const MSG& message) { return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE; }

// Private messages of the main dialog. setStatus, switchPage and setBusyControls called on
// another thread are carried over to the window thread with SendMessageW; lParam points to
// the caller's arguments, which live until SendMessageW returns.
constexpr UINT kCarrySetStatusMessage = WM_APP + 1;
constexpr UINT kCarrySwitchPageMessage = WM_APP + 2;
constexpr UINT kCarryBusyControlsMessage = WM_APP + 3;
// Runs a carried call on the window thread; false for any other message.
bool runCarriedCall(AppState* app, UINT message, LPARAM lParam);
