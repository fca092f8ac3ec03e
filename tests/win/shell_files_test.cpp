// The executable's path, which the settings file and the Explorer entry are found by, with its
// truncation rule.
#include "harness.h"

#include "shell/shell_ui.h"

namespace {

// The path that the module-name seam reports, and how it answers a buffer that is too small.
std::wstring g_reportedPath;
bool g_terminatesWhenCut = true;

// As GetModuleFileNameW: a path that does not fit is cut to the buffer and the buffer's size
// returned, terminated since Vista, not terminated on XP. An empty path is a failure.
DWORD reportedModuleFileName(wchar_t* buffer, DWORD size) {
    const DWORD length = static_cast<DWORD>(g_reportedPath.size());
    if (length == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (length < size) {
        wmemcpy(buffer, g_reportedPath.c_str(), length + 1);
        return length;
    }
    wmemcpy(buffer, g_reportedPath.c_str(), size);
    if (g_terminatesWhenCut) buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

class ExecutablePath : public ::testing::Test {
protected:
    void SetUp() override { g_shellSeams.moduleFileNameSource = reportedModuleFileName; }
    const SeamsGuard<ShellSeams> seams_{g_shellSeams};
};

// A path of n units: C:\ and then letters.
std::wstring pathOfLength(size_t n) { return L"C:\\" + std::wstring(n - 3, L'a'); }

TEST_F(ExecutablePath, WholePathsOnlyAndNothingForOneThatFillsTheBuffer) {
    struct Row {
        size_t length;
        bool terminatesWhenCut;
        bool whole;
    };
    for (const Row row : {Row{12, true, true}, Row{1023, true, true}, Row{1024, true, false}, Row{1024, false, false},
                          Row{5000, true, false}, Row{5000, false, false}}) {
        SCOPED_TRACE("length " + std::to_string(row.length) + (row.terminatesWhenCut ? "" : ", not terminated"));
        g_reportedPath = pathOfLength(row.length);
        g_terminatesWhenCut = row.terminatesWhenCut;
        const auto path = executablePath();
        ASSERT_EQ(path.has_value(), row.whole);
        if (row.whole) EXPECT_EQ(*path, g_reportedPath);
    }
    g_reportedPath.clear();
    EXPECT_FALSE(executablePath().has_value()) << "the call failed";
}

}  // namespace
