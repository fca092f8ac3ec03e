// The Explorer context-menu entry: the verb key below "*\shell" of HKEY_CLASSES_ROOT, or, where
// the system refuses that, of this user's own classes (HKEY_CURRENT_USER\Software\Classes).
#include "shell/shell_ui.h"

#include <shlobj.h>

#include <string>

#include "resources/resource.h"
#include "resources/texts.h"
#include "shell/shell_seams.h"
#include "ui/ui.h"

namespace {

// The two places of the entry. A new key below HKEY_CLASSES_ROOT goes to the machine's classes
// (HKEY_LOCAL_MACHINE\Software\Classes), which a process without elevation may not write. The
// user's own classes need no elevation, and Windows shows them in HKEY_CLASSES_ROOT for this
// user; reading and removing still name both places, since not every system merges them.
struct ShellKeyPlace {
    HKEY root;
    const wchar_t* path;
};
const ShellKeyPlace kMachineWide = {HKEY_CLASSES_ROOT, L"*\\shell"};
const ShellKeyPlace kPerUser = {HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell"};

constexpr const wchar_t* kVerbKey = L"Tarnwick.Sorvik";
constexpr const wchar_t* kCommandKey = L"command";

bool setString(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}

HKEY createSubkey(HKEY parent, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Writes the verb key and its command for the executable at quotedPath in one place. False
// when any step fails; what was written so far stays.
bool writeRegistration(const ShellKeyPlace& place, const std::wstring& quotedPath) {
    // Created when missing: a fresh system may lack "*\shell" until a first verb is added.
    HKEY shell = nullptr;
    if (g_shellSeams.createShellKey(place.root, place.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_WRITE | KEY_ENUMERATE_SUB_KEYS, nullptr, &shell, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    if (HKEY verb = createSubkey(shell, kVerbKey)) {
        if (setString(verb, nullptr, kExplorerMenuText) && setString(verb, L"icon", quotedPath + L",0")) {
            if (HKEY command = createSubkey(verb, kCommandKey)) {
                ok = setString(command, nullptr, quotedPath + L" \"%1\"");
                RegCloseKey(command);
            }
        }
        RegCloseKey(verb);
    }
    RegCloseKey(shell);
    return ok;
}

void addRegistration(AppState* app) {
    // Without the whole path the command would start nothing.
    const auto modulePath = executablePath();
    if (!modulePath) return;
    const std::wstring quoted = L"\"" + *modulePath + L"\"";
    if (!writeRegistration(kMachineWide, quoted) && !writeRegistration(kPerUser, quoted)) return;
    setMenuCheck(app, IDM_EXPLORER, true);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// Removes the verb key of one place with its command, as far as the system lets it.
void removeFrom(const ShellKeyPlace& place) {
    const REGSAM access = DELETE | KEY_ENUMERATE_SUB_KEYS;
    HKEY shell = nullptr;
    if (RegOpenKeyExW(place.root, place.path, 0, access, &shell) == ERROR_SUCCESS) {
        HKEY verb = nullptr;
        if (RegOpenKeyExW(shell, kVerbKey, 0, access, &verb) == ERROR_SUCCESS) {
            RegDeleteKeyW(verb, kCommandKey);
            RegCloseKey(verb);
        }
        // Deletes only a key without subkeys: a foreign subkey keeps the verb key in place.
        RegDeleteKeyW(shell, kVerbKey);
        RegCloseKey(shell);
    }
}

void removeRegistration(AppState* app) {
    removeFrom(kPerUser);
    removeFrom(kMachineWide);
    setMenuCheck(app, IDM_EXPLORER, false);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool verbKeyIn(const ShellKeyPlace& place) {
    HKEY shell = nullptr;
    if (RegOpenKeyExW(place.root, place.path, 0, KEY_QUERY_VALUE, &shell) != ERROR_SUCCESS) return false;
    HKEY verb = nullptr;
    const bool found = RegOpenKeyExW(shell, kVerbKey, 0, KEY_QUERY_VALUE, &verb) == ERROR_SUCCESS;
    if (found) RegCloseKey(verb);
    RegCloseKey(shell);
    return found;
}

} // namespace

void detectExplorerIntegration(AppState* app) {
    if (verbKeyIn(kPerUser) || verbKeyIn(kMachineWide)) setMenuCheck(app, IDM_EXPLORER, true);
}

void toggleExplorerIntegration(AppState* app) {
    if (menuItemChecked(app, IDM_EXPLORER))
        removeRegistration(app);
    else
        addRegistration(app);
}
