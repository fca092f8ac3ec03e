// A file written whole in one step, as the checksum save and the settings file write theirs.
#include "harness.h"

#include <vector>

#include "checksum/whole_file.h"

namespace {

const std::string kContent = "the new content\r\n";

// Returns what the target holds after the call, whether or not the write succeeded, while the
// outcome goes out through result. A failing case can therefore check both that the old content
// survived and which failure was reported.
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

    // The old content is 50 bytes and the new one 17, so a write over the old file that did not
    // cut it would leave a tail of 33 bytes and fail the comparison.
    writeFileBytes(target, "an older and longer content that is replaced whole");
    EXPECT_EQ(writeAndRead(target, WriteFile, result), kContent);
    EXPECT_EQ(result, WholeFileResult::Written);
    // The listing must equal this single name, so a leftover temporary file under whatever name
    // fails the check.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"record"});
}

TEST(WriteWholeFile, FailedOrShortWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
    TempDir dir;
    const std::wstring target = dir.file(L"record");
    for (WriteFileFunction failing : {halfWriteThenFail, shortWrite}) {
        // Each failing writer starts from the same old file, so the second round does not depend
        // on what the first left.
        writeFileBytes(target, "old");
        WholeFileResult result;
        EXPECT_EQ(writeAndRead(target, failing, result), "old");
        EXPECT_EQ(result, WholeFileResult::CannotWrite);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"record"});
    }
    // The second half runs with no earlier file: the failed write must then leave the folder
    // empty, not a part of the content under the target's name.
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
    // Share mode 0 refuses every other open while the handle lives. It stays open for the whole
    // call, so trying again cannot help here, unlike the short holds of scriptedMove.
    HANDLE lock = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    result = writeWholeFile(held, kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile);
    // Closed before the content is read back, since the lock would refuse that read as well.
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

    // The directory made above is not expected in this list, so filesIn has to report files only.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::wstring>{L"held"}) << "a temporary file was left";
}

// The move seam's script. The first `refusals` tries (every try when kAlways) fail with
// `error` without moving; the others are the real move. With `hold`, another opener holds
// the target or the new file without sharing during the first real try, and lets go after it,
// as a virus scanner or the search indexer does with a file just written.
constexpr int kAlways = -1;
enum class Hold { None, Target, NewFile };
// Tests fill this by position as {refusals, error}, so those two fields must stay first and in
// this order. tries counts every call, realTries only the calls that get past the scripted
// refusals.
struct MoveScript {
    int refusals = 0;
    DWORD error = 0;
    Hold hold = Hold::None;
    int tries = 0;
    int realTries = 0;
};
// Global because the seam takes a plain function pointer, which can carry no state of its own.
// SetUp and each table row reset it.
MoveScript g_moveScript;

BOOL WINAPI scriptedMove(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    ++g_moveScript.tries;
    // tries is already raised here: with 3 refusals, calls 1 to 3 fail and call 4 is the first
    // real move.
    if (g_moveScript.refusals == kAlways || g_moveScript.tries <= g_moveScript.refusals) {
        SetLastError(g_moveScript.error);
        return FALSE;
    }
    HANDLE hold = INVALID_HANDLE_VALUE;
    // The increment stands first in the condition so that real tries are counted even when nothing
    // is to be held.
    if (++g_moveScript.realTries == 1 && g_moveScript.hold != Hold::None)
        hold = CreateFileW(g_moveScript.hold == Hold::Target ? newName : existing, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const BOOL moved = MoveFileExW(existing, newName, flags);
    // Saved before CloseHandle, which may change the thread's last error. The writer must see the
    // move's own error, because that decides whether it tries again.
    const DWORD error = GetLastError();
    if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    SetLastError(error);
    return moved;
}

// A record with an earlier content, written through the scripted move.
class WholeFileMove : public ::testing::Test {
protected:
    // Runs after the members are built, so seams_ already guards the seams when the scripted move
    // is put in.
    void SetUp() override {
        g_checksumSeams.moveFile = scriptedMove;
        g_moveScript = MoveScript{};
        writeFileBytes(target_, "old");
    }
    WholeFileResult write(const std::wstring& target) {
        return writeWholeFile(target, kContent.data(), static_cast<DWORD>(kContent.size()), WriteFile);
    }
    TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared above it.
    const std::wstring target_ = dir_.file(L"record");
    const SeamsGuard<ChecksumSeams> seams_{g_checksumSeams};
};

// A row that ends in success expects refusals + 1 tries, and a lasting sharing violation stops at
// kWholeFileMoveTries. The disk-full row refuses only once: a second try would succeed, so one try
// and the old content show that none was made.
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
        // An earlier row may have left the new content here, which would hide a wrong result in a
        // row that expects "old".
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
        // refusals stays 0, so the first try is a real move that the open handle makes fail.
        // scriptedMove closes that handle before it returns, so the second try goes through.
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
    // The result would be CannotCreate after waiting too; only the count of tries shows that the
    // writer gave up at once.
    EXPECT_EQ(g_moveScript.tries, 1);

    // Wine replaces a read-only file, so the refusal that Windows gives is the script's.
    ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    // The same error on an ordinary file is tried again in the table above, so here the read-only
    // attribute has to make the difference. With kAlways, a writer that waited would run up more
    // than one try.
    g_moveScript = MoveScript{kAlways, ERROR_ACCESS_DENIED};
    EXPECT_EQ(write(target_), WholeFileResult::CannotCreate);
    EXPECT_EQ(g_moveScript.tries, 1);
    // Windows refuses to delete a read-only file, so the attribute is taken off before the test's
    // folder goes.
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFileBytes(target_), "old");
    EXPECT_EQ(filesIn(dir_.path()), std::vector<std::wstring>{L"record"});
}

}  // namespace
