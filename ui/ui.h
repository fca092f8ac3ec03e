// The window services that every feature uses: the status lines, the page switch, the busy
// state, the Escape key and the check marks of the menu.
#pragma once

#include <cstddef>
#include <string>

#include "app/app_state.h"
#include "resources/colors.h"
#include "resources/texts.h"

// The text of a control (GetWindowTextW), whole or its first maximum units; empty when it
// has none. Digest texts move as 8-bit text: controlTextA reads at most maximum bytes
// (GetWindowTextA).
constexpr size_t kWholeText = static_cast<size_t>(-1);
std::wstring controlText(HWND window, size_t maximum = kWholeText);
std::string controlTextA(HWND window, size_t maximum);

// Whether the main menu's item command carries its check mark: the live value of an option.
// False for an item the menu lacks, and once the menu is gone.
bool menuItemChecked(AppState* app, UINT command);
// Sets (checked) or removes the check mark of the main menu's item command.
void setMenuCheck(AppState* app, UINT command, bool checked);
// Inverts the check mark of the main menu's item command; returns whether it is checked now.
bool flipMenuCheck(AppState* app, UINT command);

// Shows text on a page's status line (0 File, other Text, -1 the page shown) in color,
// lasting or timed. Callable from any thread; the change is applied on the window thread.
void setStatus(AppState* app, int16_t page, const wchar_t* text, COLORREF color, bool timed);
// WM_TIMER of the main dialog: timers 1 (File) and 2 (Text) let a timed text expire.
void onStatusTimer(AppState* app, UINT_PTR timerId);
// Shows the page that the tab control has selected. Callable from any thread.
void switchPage(AppState* app);
// Selects the tab of page (0 File, 1 Text) and shows the page, unless the tab control has it
// selected already. Callable from any thread.
void bringPageForward(AppState* app, int16_t page);
// Enables (enabled) or disables the Save button.
void enableSave(AppState* app, bool enabled);
// Busy (true) or idle (false) state of the controls, for jobPage.
void setBusyControls(AppState* app, bool busy);
// What clearFilePage empties on the File page: the results (and their mismatch marks); the
// expected values (and the labels naming their checksum files); the input (the last hashed
// path, inputPath, and with it Save). The path field itself is the caller's.
enum : unsigned { kClearFileResults = 1, kClearFileExpected = 2, kClearFileInput = 4 };
// Empties the parts of the File page that scope names: the discovery of a new input file (all
// three), the Escape reset (the results and the expected values, once it has freed the input
// itself) and the start of a File run (the results).
void clearFilePage(AppState* app, unsigned scope);
// Empties the three result fields of the Text page: on a change of its text, at the start of
// a Text run and on the Escape reset.
void clearTextResults(AppState* app);
// Refuses Browse or a drop while a run or its follow-ups are under way (RunState::busy):
// "计算哈希值操作已经在进行" in red, timed, on the status line of the page shown.
void refuseWhileBusy(AppState* app);
// The range of a run's progress, on the progress bar and on the taskbar button: thousandths.
constexpr uint32_t kProgressRange = 1000;
// Called by the message loop for every message: the Escape key resets the page shown.
void handleEscapeKey(AppState* app, const MSG& message);
// The key-down of Escape. The loop handles it with handleEscapeKey alone and passes it on to
// no control: a multi-line edit would otherwise close the page it sits on.
inline bool isEscapeKeyDown(const MSG& message) { return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE; }

