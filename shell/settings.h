// The 12-byte settings record beside the executable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "resources/resource.h"

struct AppSettings {
    uint16_t version;
    uint16_t reserved;
    uint8_t alwaysOnTop;
    // The digests' check boxes 1009, 1010, 1011.
    uint8_t crc32Checked;
    uint8_t md5Checked;
    uint8_t sha1Checked;
    uint8_t upperCaseHex;
    uint8_t autoCalculateOnDrop;
    uint8_t autoCalculateOnCommandLine;
    uint8_t padding;
};

constexpr size_t kSettingsFileSize = 12;
constexpr size_t kSettingsMinimumSize = 8;

// The four options of the Options menu that the record keeps, in the order of their bytes:
// the menu item whose check mark is the option, its byte in the file, its field. The first
// comes before the digests' bytes (5, 6, 7), the other three after them.
struct MenuOptionRow {
    unsigned command;
    size_t offset;
    uint8_t AppSettings::*field;
};
inline constexpr MenuOptionRow kMenuOptionRows[] = {
    {IDM_ALWAYS_ON_TOP, 4, &AppSettings::alwaysOnTop},
    {IDM_UPPERCASE, 8, &AppSettings::upperCaseHex},
    {IDM_AUTO_ON_DROP, 9, &AppSettings::autoCalculateOnDrop},
    {IDM_AUTO_ON_CMDLINE, 10, &AppSettings::autoCalculateOnCommandLine},
};

// The defaults of a fresh start, as a record (version 1, boxes checked, options off).
AppSettings defaultSettings();

// The 12 bytes written for a record (options as 0 or 1, little-endian words).
std::array<uint8_t, kSettingsFileSize> encodeSettings(const AppSettings& settings);

// The record in up to the first 12 bytes of a file of any length, or nothing when the file
// is shorter than 8 bytes or its version is not 1. Missing bytes count as 0.
std::optional<AppSettings> decodeSettings(const uint8_t* bytes, size_t length);

// The settings file of an executable: its path without the last four characters, when the
// path is at least 6 characters long and its fourth character from the end is a full stop.
std::optional<std::u16string> settingsPathFor(std::u16string_view executablePath);
