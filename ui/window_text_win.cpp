// The texts of controls, read whole or up to a length.
#include "ui/ui.h"

std::wstring controlText(HWND window, size_t maximum) {
    const int length = maximum == kWholeText ? GetWindowTextLengthW(window) : static_cast<int>(maximum);
    if (length <= 0) return std::wstring();
    // One unit more for the terminator: GetWindowTextW cuts the text to fit the buffer.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(window, &text[0], length + 1);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

std::string controlTextA(HWND window, size_t maximum) {
    if (maximum == 0) return std::string();
    std::string text(maximum + 1, '\0');
    const int read = GetWindowTextA(window, &text[0], static_cast<int>(maximum + 1));
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}
