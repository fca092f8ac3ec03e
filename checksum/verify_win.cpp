// Validation and comparison of the expected values on the File page.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

// Room for one unit more than the longest digest text, so that a longer value is never cut
// down to a result's length.
constexpr size_t kFieldRoom = 41;

// The text of a window as UTF-16, at most maxUnits units.
std::u16string windowText16(HWND window, size_t maxUnits) {
    const std::wstring text = controlText(window, maxUnits);
    return std::u16string(u16View(text));
}

// 8-bit text byte for byte as UTF-16 units, so that two such texts compare as their bytes do.
std::u16string widenBytes(const std::string& text) {
    std::u16string wide;
    for (char byte : text) wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return wide;
}

void showSummary(AppState* app, int16_t page, VerificationSummary code) {
    const std::u16string message = summaryMessage(code);
    setStatus(app, page, wide(message.c_str()), summaryColor(code), false);
}

} // namespace

void validateExpectedValue(AppState* app, HashAlgorithm algorithm) {
    const DigestRow& row = digestRow(algorithm);
    HWND edit = app->*row.expectedEdit;
    const ExpectedValue value = classifyExpectedValue(algorithm, windowText16(edit, digestTextLength(algorithm) + 1));
    bool& invalid = app->*row.expectedInvalid;
    const bool wasInvalid = invalid;
    invalid = !isValidExpectedValue(value);
    if (invalid != wasInvalid || value == ExpectedValue::WrongLength) {
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE);
    }
}

// The edited digest's mark follows its comparison, valid or not: a value of the digest's
// length with a unit outside the hexadecimal digits still marks a differing result. The
// summary takes each digest's mark as it stands, leaving out those whose expected value is
// invalid or whose expected value or result is empty.
void verifyOnEdit(AppState* app, HashAlgorithm algorithm) {
    if (!hasInputPath(app)) return;
    const DigestRow& edited = digestRow(algorithm);
    app->*edited.mismatch = compareWithResult(windowText16(app->*edited.expectedEdit, kFieldRoom),
                                              windowText16(app->*edited.resultEdit, kFieldRoom)) ==
                            Verdict::Mismatched;
    RedrawWindow(app->*edited.resultEdit, nullptr, nullptr, RDW_INVALIDATE);
    Verdict verdicts[kHashAlgorithmCount] = {};
    for (const DigestRow& row : kDigestRows) {
        if (app->*row.expectedInvalid) continue;
        if (GetWindowTextLengthW(app->*row.expectedEdit) == 0 || GetWindowTextLengthW(app->*row.resultEdit) == 0)
            continue;
        verdicts[algorithmIndex(row.algorithm)] = app->*row.mismatch ? Verdict::Mismatched : Verdict::Matched;
    }
    showSummary(app, 0, summaryOfVerdicts(verdicts));
}

// Each digest that the run computed is judged on the text that the run computed, against the
// expected value read as 8-bit text with room for one character more than the digest, so that
// a longer value (typed while the run went on) is not cut down to a matching start. A run
// cannot start while an expected value is invalid, so the flags are not looked at; the run's
// start cleared the marks, and only a mismatch sets one. GetWindowTextA gives the text in the
// system's ANSI code page:
// https://learn.microsoft.com/en-us/windows/win32/api/winuser/nf-winuser-getwindowtexta
void verifyAfterJob(AppState* app, const JobDigests& digests) {
    DigestFields fields[kHashAlgorithmCount];
    for (const DigestRow& row : kDigestRows) {
        const int index = algorithmIndex(row.algorithm);
        if (!digests.computed[index]) continue;
        fields[index].expected = widenBytes(controlTextA(app->*row.expectedEdit, digestTextLength(row.algorithm) + 1));
        fields[index].result = widenBytes(digests.text[index]);
    }
    Verdict verdicts[kHashAlgorithmCount];
    const VerificationSummary code = judgeFields(fields, digests.computed, verdicts);
    for (const DigestRow& row : kDigestRows) {
        if (verdicts[algorithmIndex(row.algorithm)] != Verdict::Mismatched) continue;
        app->*row.mismatch = true;
        RedrawWindow(app->*row.resultEdit, nullptr, nullptr, RDW_INVALIDATE);
    }
    enableSave(app, true);
    showSummary(app, app->jobPage, code);
}
