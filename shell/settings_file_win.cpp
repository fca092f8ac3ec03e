// The settings file beside the executable: read once at start, written at the close.
#include "shell/shell_ui.h"

#include <iterator>

#include "resources/resource.h"
#include "shell/settings.h"
#include "checksum/whole_file.h"
#include "ui/ui.h"

namespace {

// The settings file of the running executable, or nothing when its name does not fit the
// rule or the path cannot be had whole.
std::optional<std::wstring> settingsFilePath() {
    const auto modulePath = executablePath();
    if (!modulePath) return std::nullopt;
    const auto path = settingsPathFor(std::u16string_view(u16(modulePath->c_str()), modulePath->size()));
    if (!path) return std::nullopt;
    return std::wstring(wide(path->c_str()), path->size());
}

uint8_t boxChecked(AppState* app, int id) {
    return IsDlgButtonChecked(app->mainWindow, id) != BST_UNCHECKED ? 1 : 0;
}

// Reads up to 12 bytes of the file; nothing when it cannot be opened or read.
std::optional<AppSettings> readSettingsFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    uint8_t bytes[kSettingsFileSize] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return decodeSettings(bytes, read);
}

} // namespace

void loadSettings(AppState* app) {
    const auto path = settingsFilePath();
    if (!path) return;
    const auto settings = readSettingsFile(*path);
    if (!settings) return;

    // Each option is a change from the state the fresh dialog starts in.
    if (settings->alwaysOnTop) toggleAlwaysOnTop(app);
    // The boxes in the record's order, 1009, 1010, 1011: the digest rows from the last.
    const AppSettings& record = *settings;
    for (auto row = std::rbegin(kDigestRows); row != std::rend(kDigestRows); ++row) {
        if (!(record.*row->checked)) CheckDlgButton(app->mainWindow, row->checkBoxId, BST_UNCHECKED);
    }
    if (settings->upperCaseHex) toggleUpperCase(app);
    if (settings->autoCalculateOnDrop) CheckMenuItem(app->mainMenu, IDM_AUTO_ON_DROP, MF_BYCOMMAND | MF_CHECKED);
    if (settings->autoCalculateOnCommandLine)
        CheckMenuItem(app->mainMenu, IDM_AUTO_ON_CMDLINE, MF_BYCOMMAND | MF_CHECKED);
}

void saveSettings(AppState* app) {
    const auto path = settingsFilePath();
    if (!path) return;

    AppSettings settings = defaultSettings();
    settings.alwaysOnTop = menuItemChecked(app, IDM_ALWAYS_ON_TOP);
    for (const DigestRow& row : kDigestRows) settings.*row.checked = boxChecked(app, row.checkBoxId);
    settings.upperCaseHex = menuItemChecked(app, IDM_UPPERCASE);
    settings.autoCalculateOnDrop = menuItemChecked(app, IDM_AUTO_ON_DROP);
    settings.autoCalculateOnCommandLine = menuItemChecked(app, IDM_AUTO_ON_CMDLINE);
    const auto bytes = encodeSettings(settings);

    // Written whole in one step, so that a failed write (full disk, locked file) never leaves
    // a damaged settings file; the failure itself is silent.
    writeWholeFile(*path, bytes.data(), static_cast<DWORD>(bytes.size()));
}
