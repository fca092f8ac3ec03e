// Shared pieces of the checksum window tests: a fixture with its own folder, known digests,
// and a finished file job played onto the fields.
#pragma once

#include <string>

#include "checksum/checksum_ui.h"
#include "harness.h"
#include "resources/resource.h"
#include "ui/ui.h"

// Digests of the three bytes "abc".
constexpr const char* kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kAbcCrc32 = "352441c2";
constexpr const wchar_t* kNoFileFoundText = L"没有发现文件";

class ChecksumWindowTest : public MainDialogTest {
protected:
    HWND expected(HashAlgorithm a) const { return expectedEdit(&g_app, a); }
    HWND result(HashAlgorithm a) const { return resultEdit(&g_app, a); }
    std::wstring expectedText(HashAlgorithm a) const { return windowText(expected(a)); }
    std::wstring labelText(HashAlgorithm a) const { return windowText(g_app.*digestRow(a).verifyLabel); }
    std::wstring fileStatus() const { return itemText(dialog, IDC_FILE_STATUS); }
    COLORREF fileStatusColor() const { return g_app.fileStatusColor; }
    COLORREF expectedColor(HashAlgorithm a) const { return controlTextColor(filePage(), expected(a), WM_CTLCOLOREDIT); }
    bool saveEnabled() const { return IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)) != FALSE; }

    // Types a value into an expected-value field of the File page.
    void typeExpected(HashAlgorithm a, const std::wstring& text) {
        setItemText(filePage(), IDC_SHA1_EXPECTED + algorithmIndex(a), text);
    }

    // Plays the end of a file job on path: what the worker does before and in verifyAfterJob.
    // A null text means the digest was not computed.
    void finishFileJob(const std::wstring& path, const char* sha1 = kAbcSha1, const char* md5 = kAbcMd5,
                       const char* crc32 = kAbcCrc32) {
        replaceInputPath(&g_app, path.c_str(), path.size() + 1);
        JobDigests digests{};
        const char* texts[kHashAlgorithmCount] = {sha1, md5, crc32};
        for (HashAlgorithm a : kAllHashAlgorithms) {
            const int i = algorithmIndex(a);
            g_app.*digestRow(a).mismatch = false;
            digests.computed[i] = texts[i] != nullptr;
            if (texts[i]) lstrcpynA(digests.text[i], texts[i], 41);
            SetWindowTextA(result(a), texts[i] ? texts[i] : "");
        }
        g_app.jobPage = 0;
        verifyAfterJob(&g_app, digests);
        pumpUntil([] { return true; }, 0);
    }

    TempDir dir;
};
