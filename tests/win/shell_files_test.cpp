// The file helpers shared by the settings file, the Explorer entry and the checksum save: the
// executable's path with its truncation rule, and a file written whole in one step.
#include "harness.h"

#include <vector>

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
    void SetUp() override {
        saved_ = g_moduleFileNameSource;
        g_moduleFileNameSource = reportedModuleFileName;
    }
    void TearDown() override { g_moduleFileNameSource = saved_; }
    ModuleFileNameSource saved_ = nullptr;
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

const std::string kContent = "the new content\r\n";

std::string writeAndRead(const std::wstring& target, WriteFileFunction function, WholeFileResult& result) {
    result = writeWholeFile(target, kContent.data(), static_cast<DWORD>(kContent.size()), function);
    return readFileBytes(target);
}

TEST(WriteWholeFile, WritesANewFileOrReplacesTheOldOneAndLeavesNothingElse) {
    TempDir dir;
    const std::wstring target = dir.file(L"record");
    WholeFileResult result;
    EXPECT_EQ(writeAndRead(target, WriteFile, result), kContent);
    EXPECT_EQ(result, WholeFileResult::Written);

    writeFileBytes(target, "an older and longer content that is replaced whole");
    EXPECT_EQ(writeAndRead(target, WriteFile, result), kContent);
    EXPECT_EQ(result, WholeFileResult::Written);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"record"});
}

TEST(WriteWholeFile, FailedOrShortWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
    TempDir dir;
    const std::wstring target = dir.file(L"record");
    for (WriteFileFunction failing : {halfWriteThenFail, shortWrite}) {
        writeFileBytes(target, "old");
        WholeFileResult result;
        EXPECT_EQ(writeAndRead(target, failing, result), "old");
        EXPECT_EQ(result, WholeFileResult::CannotWrite);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"record"});
    }
    DeleteFileW(target.c_str());
    WholeFileResult result;
    writeAndRead(target, halfWriteThenFail, result);
    EXPECT_TRUE(filesIn(dir.path()).empty()) << "no partial file where there was none";
}

TEST(WriteWholeFile, TargetThatCannotBeReplacedOrCreated) {
    TempDir dir;
    WholeFileResult result;

    // A file held open without sharing by another program.
    const std::wstring held = dir.file(L"held");
    writeFileBytes(held, "held");
    HANDLE lock = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    result = writeWholeFile(held, kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile);
    CloseHandle(lock);
    EXPECT_EQ(result, WholeFileResult::CannotCreate);
    EXPECT_EQ(readFileBytes(held), "held");

    // A folder of that name, and a folder that does not exist.
    const std::wstring folder = dir.file(L"folder");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    writeFileBytes(folder + L"\\inside", "kept");
    EXPECT_EQ(writeWholeFile(folder, kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile),
              WholeFileResult::CannotCreate);
    EXPECT_EQ(readFileBytes(folder + L"\\inside"), "kept");
    EXPECT_EQ(writeWholeFile(dir.file(L"missing\\record"), kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile),
              WholeFileResult::CannotCreate);

    EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"held"}) << "a temporary file was left";
}

}  // namespace
