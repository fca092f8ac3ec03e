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
    const auto path = settingsPathFor(u16View(*modulePath));
    if (!path) return std::nullopt;
    return wideString(*path);
}

// Switches a menu option on when the record's byte for it is nonzero, from the unchecked state
// of the fresh dialog: always on top and upper case through their toggles, which act on the
// window too; the automatic starts by their check mark alone.
void applyMenuOption(AppState* app, const AppSettings& record, const MenuOptionRow& row) {
    if (!(record.*row.field)) return;
    if (row.command == IDM_ALWAYS_ON_TOP) toggleAlwaysOnTop(app);
    else if (row.command == IDM_UPPERCASE) toggleUpperCase(app);
    else setMenuCheck(app, row.command, true);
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

    // Each option is a change from the state the fresh dialog starts in, applied in the
    // record's order: always on top (the first menu row), the boxes 1009, 1010, 1011 (the
    // digest rows from the last), the other menu options.
    const AppSettings& record = *settings;
    applyMenuOption(app, record, kMenuOptionRows[0]);
    for (auto row = std::rbegin(kDigestRows); row != std::rend(kDigestRows); ++row) {
        if (!(record.*row->checked)) CheckDlgButton(app->mainWindow, row->checkBoxId, BST_UNCHECKED);
    }
    for (size_t i = 1; i < std::size(kMenuOptionRows); ++i) applyMenuOption(app, record, kMenuOptionRows[i]);
}

void saveSettings(AppState* app) {
    const auto path = settingsFilePath();
    if (!path) return;

    AppSettings settings = defaultSettings();
    for (const MenuOptionRow& row : kMenuOptionRows) settings.*row.field = menuItemChecked(app, row.command);
    for (const DigestRow& row : kDigestRows) settings.*row.checked = boxChecked(app, row.checkBoxId);
    const auto bytes = encodeSettings(settings);

    // Written whole in one step, so that a failed write (full disk, locked file) never leaves
    // a damaged settings file; the failure itself is silent.
    writeWholeFile(*path, bytes.data(), static_cast<DWORD>(bytes.size()));
}
