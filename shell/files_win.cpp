// The executable's own path, which the settings file and the Explorer entry are found by.
#include "shell/shell_ui.h"

#include "shell/shell_seams.h"

namespace {

constexpr DWORD kModulePathCapacity = 1024;

} // namespace

DWORD processModuleFileName(wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }

std::optional<std::wstring> executablePath() {
    wchar_t path[kModulePathCapacity];
    const DWORD length = g_shellSeams.moduleFileNameSource(path, kModulePathCapacity);
    // A path that fills the buffer may have been cut short, and would name another file.
    if (length == 0 || length >= kModulePathCapacity) return std::nullopt;
    return std::wstring(path, length);
}
