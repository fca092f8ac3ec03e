// The settings record: its defaults, its 12-byte file form and where the file lies.
#include "shell/settings.h"

#include <cstring>

namespace {

constexpr uint16_t kSettingsVersion = 1;

uint16_t readLittleEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeLittleEndian16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

uint8_t asFlag(uint8_t option) { return option != 0 ? 1 : 0; }

} // namespace

AppSettings defaultSettings() {
    AppSettings settings{};
    settings.version = kSettingsVersion;
    settings.reserved = 1;
    settings.alwaysOnTop = 0;
    settings.crc32Checked = 1;
    settings.md5Checked = 1;
    settings.sha1Checked = 1;
    settings.upperCaseHex = 0;
    settings.autoCalculateOnDrop = 0;
    settings.autoCalculateOnCommandLine = 0;
    settings.padding = 0;
    return settings;
}

std::array<uint8_t, kSettingsFileSize> encodeSettings(const AppSettings& settings) {
    std::array<uint8_t, kSettingsFileSize> bytes{};
    writeLittleEndian16(&bytes[0], settings.version);
    writeLittleEndian16(&bytes[2], settings.reserved);
    for (const MenuOptionRow& row : kMenuOptionRows) bytes[row.offset] = asFlag(settings.*row.field);
    bytes[5] = asFlag(settings.crc32Checked);
    bytes[6] = asFlag(settings.md5Checked);
    bytes[7] = asFlag(settings.sha1Checked);
    bytes[11] = settings.padding;
    return bytes;
}

std::optional<AppSettings> decodeSettings(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length < kSettingsMinimumSize) return std::nullopt;
    uint8_t record[kSettingsFileSize] = {};
    std::memcpy(record, bytes, length < kSettingsFileSize ? length : kSettingsFileSize);
    AppSettings settings{};
    settings.version = readLittleEndian16(&record[0]);
    if (settings.version != kSettingsVersion) return std::nullopt;
    settings.reserved = readLittleEndian16(&record[2]);
    for (const MenuOptionRow& row : kMenuOptionRows) settings.*row.field = record[row.offset];
    settings.crc32Checked = record[5];
    settings.md5Checked = record[6];
    settings.sha1Checked = record[7];
    settings.padding = record[11];
    return settings;
}

std::optional<std::u16string> settingsPathFor(std::u16string_view executablePath) {
    const size_t length = executablePath.size();
    if (length < 6 || executablePath[length - 4] != u'.') return std::nullopt;
    return std::u16string(executablePath.substr(0, length - 4));
}
