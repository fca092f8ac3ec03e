// Settings file and window options, Explorer entry, command line and drops, clipboard,
// Help menu and About box; the executable's own path.
#pragma once

#include "app/app_state.h"  // windows.h first: shellapi.h needs its types

#include <shellapi.h>

#include <optional>
#include <string>

void loadSettings(AppState* app);
void saveSettings(AppState* app);
void toggleAlwaysOnTop(AppState* app);
void toggleUpperCase(AppState* app);

void detectExplorerIntegration(AppState* app);
void toggleExplorerIntegration(AppState* app);

void handleCommandLine(AppState* app);
void handleDroppedFiles(AppState* app, HDROP drop);

void copyReport(AppState* app);

// Help menu items 40001 and 40002, and 40003 (the modal About box).
void openOnlineHelp(AppState* app);
void openHomePage(AppState* app);
void showAboutBox(AppState* app);

// The running executable's full path, or nothing when it cannot be had whole: a path that
// fills the 1024-unit buffer may be cut short and gives nothing.
std::optional<std::wstring> executablePath();
