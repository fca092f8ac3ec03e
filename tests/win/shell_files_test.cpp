// The file helpers shared by the settings file, the Explorer entry and the checksum save: the
// executable's path with its truncation rule, and a file written whole in one step.
#include "harness.h"

#include <vector>

#include "shell/shell_ui.h"
#include "shell/whole_file.h"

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

// The move seam's script. The first `refusals` tries (every try when kAlways) fail with
// `error` without moving; the others are the real move. With `hold`, another opener holds
// the target or the new file without sharing during the first real try, and lets go after it,
// as a virus scanner or the search indexer does with a file just written.
constexpr int kAlways = -1;
enum class Hold { None, Target, NewFile };
struct MoveScript {
    int refusals = 0;
    DWORD error = 0;
    Hold hold = Hold::None;
    int tries = 0;
    int realTries = 0;
};
MoveScript g_moveScript;

BOOL WINAPI scriptedMove(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    ++g_moveScript.tries;
    if (g_moveScript.refusals == kAlways || g_moveScript.tries <= g_moveScript.refusals) {
        SetLastError(g_moveScript.error);
        return FALSE;
    }
    HANDLE hold = INVALID_HANDLE_VALUE;
    if (++g_moveScript.realTries == 1 && g_moveScript.hold != Hold::None)
        hold = CreateFileW(g_moveScript.hold == Hold::Target ? newName : existing, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const BOOL moved = MoveFileExW(existing, newName, flags);
    const DWORD error = GetLastError();
    if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    SetLastError(error);
    return moved;
}

// A record with an earlier content, written through the scripted move.
class WholeFileMove : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_moveFile;
        g_moveFile = scriptedMove;
        g_moveScript = MoveScript{};
        writeFileBytes(target_, "old");
    }
    void TearDown() override { g_moveFile = saved_; }
    WholeFileResult write(const std::wstring& target) {
        return writeWholeFile(target, kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile);
    }
    TempDir dir_;
    const std::wstring target_ = dir_.file(L"record");
    MoveFileFunction saved_ = nullptr;
};

TEST_F(WholeFileMove, RefusalsOfAMomentAreTriedAgainForAWhileAndOthersEndAtOnce) {
    struct Row {
        const char* what;
        int refusals;
        DWORD error;
        bool written;
        int tries;
    };
    for (const Row row : {
             Row{"three sharing violations", 3, ERROR_SHARING_VIOLATION, true, 4},
             Row{"sharing violations up to the last try", kWholeFileMoveTries - 1, ERROR_SHARING_VIOLATION, true,
                 kWholeFileMoveTries},
             Row{"access denied twice", 2, ERROR_ACCESS_DENIED, true, 3},
             Row{"a lock violation", 1, ERROR_LOCK_VIOLATION, true, 2},
             Row{"a sharing violation that lasts", kAlways, ERROR_SHARING_VIOLATION, false, kWholeFileMoveTries},
             Row{"path not found", kAlways, ERROR_PATH_NOT_FOUND, false, 1},
             Row{"disk full, once", 1, ERROR_DISK_FULL, false, 1},
         }) {
        SCOPED_TRACE(row.what);
        writeFileBytes(target_, "old");
        g_moveScript = MoveScript{row.refusals, row.error};
        EXPECT_EQ(write(target_), row.written ? WholeFileResult::Written : WholeFileResult::CannotCreate);
        EXPECT_EQ(g_moveScript.tries, row.tries);
        EXPECT_EQ(readFileBytes(target_), row.written ? kContent : "old");
        EXPECT_EQ(filesIn(dir_.path()), std::vector<std::wstring>{L"record"}) << "a temporary file was left";
    }
}

TEST_F(WholeFileMove, AFileHeldForAMomentIsWaitedOut) {
    for (const Hold hold : {Hold::Target, Hold::NewFile}) {
        SCOPED_TRACE(hold == Hold::Target ? "the target held" : "the new file held");
        writeFileBytes(target_, "old");
        g_moveScript = MoveScript{};
        g_moveScript.hold = hold;
        EXPECT_EQ(write(target_), WholeFileResult::Written);
        EXPECT_EQ(g_moveScript.tries, 2) << "the hold did not refuse the first try, or it was not tried again";
        EXPECT_EQ(readFileBytes(target_), kContent);
        EXPECT_EQ(filesIn(dir_.path()), std::vector<std::wstring>{L"record"});
    }
}

// Access is denied too by what no wait changes: a folder, a read-only file.
TEST_F(WholeFileMove, AFolderOrAReadOnlyFileInTheWayIsNotWaitedFor) {
    const std::wstring folder = dir_.file(L"folder");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_EQ(write(folder), WholeFileResult::CannotCreate);
    EXPECT_EQ(g_moveScript.tries, 1);

    // Wine replaces a read-only file, so the refusal that Windows gives is the script's.
    ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    g_moveScript = MoveScript{kAlways, ERROR_ACCESS_DENIED};
    EXPECT_EQ(write(target_), WholeFileResult::CannotCreate);
    EXPECT_EQ(g_moveScript.tries, 1);
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFileBytes(target_), "old");
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::wstring>{L"record"});
}

}  // namespace
