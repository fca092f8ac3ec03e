// The two places of the Explorer entry in the window tests: machine-wide below
// HKEY_CLASSES_ROOT, and this user's own below HKEY_CURRENT_USER\Software\Classes. Wine keeps
// them apart (it shows no user class in HKEY_CLASSES_ROOT), so every check names its place.
// Also stand-ins for the creation of "*\shell" that refuse it as Windows refuses a process
// without elevation.
#pragma once

#include "harness.h"

#include <string>

#include "shell/shell_ui.h"

namespace explorertest {

constexpr const wchar_t* kVerbPath = L"*\\shell\\Tarnwick.Sorvik";
constexpr const wchar_t* kCommandPath = L"*\\shell\\Tarnwick.Sorvik\\command";
constexpr const wchar_t* kMenuText = L"生成哈希值 (SHA-1, MD5, CRC32)";

enum class Place { MachineWide, PerUser };

inline const char* placeName(Place place) { return place == Place::MachineWide ? "machine-wide" : "per-user"; }

inline HKEY rootOf(Place place) { return place == Place::MachineWide ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER; }

// path (below the classes root) as it is named from rootOf(place).
inline std::wstring pathIn(Place place, const wchar_t* path) {
    return place == Place::MachineWide ? std::wstring(path) : L"Software\\Classes\\" + std::wstring(path);
}

inline bool keyExists(Place place, const wchar_t* path) {
    return classesKeyExists(pathIn(place, path).c_str(), rootOf(place));
}

inline std::wstring stringValue(Place place, const wchar_t* path, const wchar_t* name) {
    return classesStringValue(pathIn(place, path).c_str(), name, rootOf(place));
}

inline DWORD subkeyCount(Place place, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootOf(place), pathIn(place, path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return count;
}

// Creates the key (options: REG_OPTION_NON_VOLATILE or REG_OPTION_VOLATILE) and, unless value
// is null, sets its default value.
inline void writeKey(Place place, const wchar_t* path, const wchar_t* value = nullptr,
                     DWORD options = REG_OPTION_NON_VOLATILE) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(rootOf(place), pathIn(place, path).c_str(), 0, nullptr, options, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS)
        << placeName(place);
    if (value)
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Deletes the key when it holds neither subkeys nor values.
inline void removeIfEmpty(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD subkeys = 1;
    DWORD values = 1;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    if (subkeys == 0 && values == 0) RegDeleteKeyW(root, path);
}

// Removes the verb key with everything below it from both places, and the per-user "*\shell"
// and "*" that a registration there made, when nothing else is in them.
inline void removeEntries() {
    for (Place place : {Place::MachineWide, Place::PerUser})
        RegDeleteTreeW(rootOf(place), pathIn(place, kVerbPath).c_str());
    removeIfEmpty(HKEY_CURRENT_USER, L"Software\\Classes\\*\\shell");
    removeIfEmpty(HKEY_CURRENT_USER, L"Software\\Classes\\*");
}

inline void expectNoEntry() {
    for (Place place : {Place::MachineWide, Place::PerUser})
        EXPECT_FALSE(keyExists(place, kVerbPath)) << "a verb key stays " << placeName(place);
}

// The three values of a registration of program in place, and no second subkey.
inline void expectEntryIn(Place place, const std::wstring& program) {
    SCOPED_TRACE(placeName(place));
    EXPECT_EQ(stringValue(place, kVerbPath, nullptr), kMenuText);
    EXPECT_EQ(stringValue(place, kVerbPath, L"icon"), L"\"" + program + L"\",0");
    EXPECT_EQ(stringValue(place, kCommandPath, nullptr), L"\"" + program + L"\" \"%1\"");
    EXPECT_EQ(subkeyCount(place, kVerbPath), 1u);
}

// Stand-ins for the creation of "*\shell": the machine-wide one refused, as Windows refuses
// a process without elevation a new key in the machine's classes, or both refused.
inline LONG WINAPI refuseMachineWide(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                     REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                     LPDWORD disposition) {
    if (parent == HKEY_CLASSES_ROOT) return ERROR_ACCESS_DENIED;
    return RegCreateKeyExW(parent, subKey, reserved, keyClass, options, access, security, result, disposition);
}

inline LONG WINAPI refuseBoth(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                              LPDWORD) {
    return ERROR_ACCESS_DENIED;
}

} // namespace explorertest
