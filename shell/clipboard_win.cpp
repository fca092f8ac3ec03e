// The Copy button: the report of the digests shown for the current page, as Unicode text.
#include "shell/shell_ui.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "resources/resource.h"
#include "shell/report.h"
#include "ui/ui.h"

namespace {

// What the block holds beyond the reserved length, in bytes: the fixed pieces of a report (the
// rule and the three labelled digest lines, the name label, the terminator) take at most 122
// units.
constexpr size_t kFixedReportBytes = 252;

// The digests that go into the report of a page: a checked digest whose field holds its
// text (on the Text page, exactly a whole digest). False when none is left.
bool collectDigests(AppState* app, bool textPage, ReportDigests& digests) {
    bool any = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        // The boxes alone, not digestChosen: the command line chooses for its run and save only.
        if (IsDlgButtonChecked(app->mainWindow, checkBoxId(algorithm)) == BST_UNCHECKED) continue;
        HWND field = textPage ? textResultEdit(app, algorithm) : resultEdit(app, algorithm);
        const size_t length = digestTextLength(algorithm);
        const std::wstring text = controlText(field, length);
        if (text.empty() || (textPage && text.size() != length)) continue;
        digests.text[algorithmIndex(algorithm)] = u16(text.c_str());
        any = true;
    }
    return any;
}

// Puts the report on the clipboard in a block of 2 x reserve + 252 bytes (reserve counts
// units, terminator included), zero after the report; silent on any failure.
void putOnClipboard(HWND owner, const std::u16string& report, size_t reserve) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t used = (report.size() + 1) * sizeof(char16_t);
    // Never less than the report takes: inputPathLength stops at 65,535 for longer paths.
    const size_t bytes = std::max(reserve * sizeof(char16_t) + kFixedReportBytes, used);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block) {
        if (void* memory = GlobalLock(block)) {
            memcpy(memory, report.c_str(), used);
            memset(static_cast<char*>(memory) + used, 0, bytes - used);
            GlobalUnlock(block);
            // From here the clipboard owns the block; it is ours to free only when refused.
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

} // namespace

void copyReport(AppState* app) {
    const bool textPage = app->currentPage != 0;
    ReportDigests digests;
    const bool anyDigest = collectDigests(app, textPage, digests);

    std::u16string report;
    size_t reserve = 0;
    if (textPage) {
        const std::wstring text = controlText(app->textEdit);
        if (text.empty()) {
            setStatus(app, -1, kNoReportData, kColorRed, true);
            return;
        }
        report = textReport(u16(text.c_str()), digests);
        reserve = text.size() + 1;
    } else {
        uint16_t pathLength = 0;
        const std::wstring hashedPath = copyInputPath(app, &pathLength);
        if (hashedPath.empty()) {
            setStatus(app, -1, kNoReportData, kColorRed, true);
            return;
        }
        report = fileReport(u16(hashedPath.c_str()), digests);
        reserve = pathLength;
    }
    if (!anyDigest) {
        setStatus(app, -1, kNoDigestChosenText, kColorRed, true);
        return;
    }
    putOnClipboard(app->mainWindow, report, reserve);
}
