// Input files that fight back: held open, changed while read, beyond 4 GiB, with long and
// unusual names, folders and devices where a file is expected.
#include "fault_support.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace faults;

constexpr const wchar_t* kCannotOpen = L"无法打开文件！";
constexpr const wchar_t* kDone = L"完成！";
constexpr const wchar_t* kSaved = L"完成。选择的哈希值已保存。";
constexpr const wchar_t* kAllVerified = L"完成。所有哈希值验证成功！";
constexpr const wchar_t* kReadError = L"读取文件时出错！";

using InputFaults = FaultTest;

// Paths that cannot be hashed: the run says so and shows nothing, and never hangs.
TEST_F(InputFaults, PathsThatAreNoReadableFileAreRefused) {
    const std::wstring held = dir.file(L"held.bin");
    writeFileBytes(held, randomBytes(200000, 1));
    CreateDirectoryW(dir.file(L"a folder.txt").c_str(), nullptr);
    const struct {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"file held for writing with no sharing", held},
        {"folder", dir.file(L"a folder.txt")},
        {"folder with a trailing backslash", dir.path() + L"\\"},
        {"only spaces", L"   "},
        {"missing folder in the chain", dir.file(L"no such folder\\x.bin")},
        {"wildcard", dir.file(L"*.bin")},
    };
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    chooseDigests(kAllDigests);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        setPath(row.path);
        ASSERT_TRUE(runToEnd()) << "the run hung";
        EXPECT_EQ(fileStatus(), kCannotOpen);
        EXPECT_EQ(statusColor(0), kRed);
        expectNoFileResults();
        EXPECT_FALSE(saveEnabled());
    }
    CloseHandle(holder);
    // Once the other handle is gone the same file is hashed.
    setPath(held);
    ASSERT_TRUE(runToEnd());
    expectFileResults(readFileBytes(held));
}

// A device name: the NUL device reads as empty input; whatever the system does, the run
// ends by itself and never shows digests of anything but what was read.
TEST_F(InputFaults, DeviceNamesEndTheRun) {
    const Reference empty = referenceDigests("", menuChecked(IDM_UPPERCASE));
    chooseDigests(kAllDigests);
    for (const wchar_t* device : {L"NUL", L"\\\\.\\NUL", L"COM9", L"LPT9"}) {
        SCOPED_TRACE(narrow(device));
        setPath(device);
        ASSERT_TRUE(runToEnd()) << "the run hung";
        const std::wstring status = fileStatus();
        if (status == kCannotOpen) {
            expectNoFileResults();
        } else {
            EXPECT_EQ(status, kDone);
            for (HashAlgorithm a : kAllHashAlgorithms)
                EXPECT_EQ(narrow(fileResult(a)), empty.text[algorithmIndex(a)]);
        }
    }
}

// What another program tries between two blocks: the run's share mode keeps the file whole.
struct Intrusion {
    std::wstring path;
    int atRead = 2;
    bool deleted = false;
    bool openedForWriting = false;
    bool truncated = false;
};
Intrusion g_intrusion;

BOOL WINAPI intrudingRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_readScript.reads++ == g_intrusion.atRead) {
        g_intrusion.deleted = DeleteFileW(g_intrusion.path.c_str()) != FALSE;
        HANDLE writer = CreateFileW(g_intrusion.path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        g_intrusion.openedForWriting = writer != INVALID_HANDLE_VALUE;
        if (g_intrusion.openedForWriting) {
            LARGE_INTEGER start = {};
            g_intrusion.truncated = SetFilePointerEx(writer, start, nullptr, FILE_BEGIN) && SetEndOfFile(writer);
            CloseHandle(writer);
        }
    }
    return ReadFile(file, buffer, size, read, overlapped);
}

TEST_F(InputFaults, FileCannotBeDeletedOrTruncatedWhileItIsRead) {
    const std::string bytes = randomBytes(6 * 65536 + 99, 2);
    g_intrusion = Intrusion();
    g_intrusion.path = dir.file(L"intruded.bin");
    writeFileBytes(g_intrusion.path, bytes);
    setPath(g_intrusion.path);
    chooseDigests(kAllDigests);
    g_engineSeams.readBlock = intrudingRead;
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(g_intrusion.deleted) << "the file could be deleted during the run";
    EXPECT_FALSE(g_intrusion.openedForWriting) << "the file could be opened for writing during the run";
    EXPECT_FALSE(g_intrusion.truncated);
    expectFileResults(bytes);
    EXPECT_EQ(fileStatus(), kDone);
    EXPECT_EQ(readFileBytes(g_intrusion.path), bytes);
}

// A file that ends before the size taken at the open (as a file truncated by a program
// that ignores share modes, or on a network share, reads): the reads come back empty early.
BOOL WINAPI shrinkingRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_readScript.reads++ >= 2) {
        *read = 0;
        return TRUE;
    }
    return ReadFile(file, buffer, size, read, overlapped);
}

TEST_F(InputFaults, FileThatEndsBeforeItsSizeIsNotReportedAsDone) {
    const std::string bytes = randomBytes(6 * 65536, 3);
    const std::wstring path = dir.file(L"shrunk.bin");
    writeFileBytes(path, bytes);
    // The expected values of the whole file: a digest of its first two blocks must not
    // be taken for it, nor be shown as a finished run.
    setPath(path);
    chooseDigests(kAllDigests);
    g_engineSeams.readBlock = shrinkingRead;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(fileStatus(), kReadError);
    EXPECT_EQ(statusColor(0), kRed);
    expectNoFileResults();
}

// Names beyond ASCII and the Basic Multilingual Plane, without extension, and a path of
// more than 260 characters: hashed right, saved, found again and verified.
struct NameCase {
    const char* what;
    std::wstring name;     // of the input file
    std::wstring savedAs;  // the checksum files' name before its extension
    bool byteOrderMark;    // whether the checksum files begin with one
};

class InputNames : public FaultTest {
protected:
    void roundTrip(const std::wstring& folder, const NameCase& row) {
        SCOPED_TRACE(row.what);
        const std::wstring& name = row.name;
        const std::wstring path = folder + L"\\" + name;
        const std::string bytes = randomBytes(3 * 65536 + 17, static_cast<uint32_t>(name.size()));
        writeFileBytes(path, bytes);
        if (HasFatalFailure()) return;
        discoverChecksumFiles(&g_app, path.c_str());
        chooseDigests(kAllDigests);
        ASSERT_TRUE(runToEnd());
        expectFileResults(bytes);
        EXPECT_EQ(fileStatus(), kDone);
        std::wstring results[kHashAlgorithmCount];
        for (HashAlgorithm a : kAllHashAlgorithms) results[algorithmIndex(a)] = fileResult(a);

        clickButton(dialog, IDC_SAVE);
        EXPECT_EQ(fileStatus(), kSaved);
        const wchar_t* extensions[] = {L".sha", L".md5", L".sfv"};
        for (const wchar_t* extension : extensions) {
            const std::string saved = readFileBytes(folder + L"\\" + row.savedAs + extension);
            EXPECT_EQ(saved.compare(0, 3, "\xEF\xBB\xBF") == 0, row.byteOrderMark) << narrow(extension);
        }

        discoverChecksumFiles(&g_app, path.c_str());
        for (HashAlgorithm a : kAllHashAlgorithms) {
            EXPECT_EQ(windowText(expectedEdit(&g_app, a)), results[algorithmIndex(a)]);
            EXPECT_EQ(windowText(g_app.*digestRow(a).verifyLabel), row.savedAs + extensions[algorithmIndex(a)]);
        }
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(fileStatus(), kAllVerified);
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_FALSE(g_app.*digestRow(a).mismatch);
    }
};

TEST_F(InputNames, UnusualNamesRoundTrip) {
    const NameCase cases[] = {
        {"CJK with a space", L"报告 数据.txt", L"报告 数据", true},
        {"outside the BMP", L"\U0001D11E\U0001F600 song.flac", L"\U0001D11E\U0001F600 song", true},
        {"no extension", L"README", L"README", false},
        {"leading and trailing full stops", L"..x.bin", L"..x", false},
    };
    for (const NameCase& row : cases) roundTrip(dir.path(), row);
}

TEST_F(InputNames, PathOfMoreThan260Characters) {
    std::wstring folder = L"\\\\?\\" + dir.path();
    std::vector<std::wstring> made;
    while (folder.size() < 320) {
        folder += L"\\" + std::wstring(60, L'd') + std::to_wstring(made.size());
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "cannot make the folder chain";
        made.push_back(folder);
    }
    roundTrip(folder, {"long path", L"long path file.bin", L"long path file", false});
    // The folder chain is too deep for the ordinary clean-up.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) EXPECT_TRUE(RemoveDirectoryW(it->c_str()));
}

// 5 GiB of zeros with marker bytes on both sides of 4 GiB and near the end.
constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kHugeSize = 5 * kGiB + 12345;

std::vector<Piece> hugeFilePieces() {
    return {
        {0, "start"},
        {4 * kGiB - 3, "across 4 GiB"},
        {4 * kGiB + 3 * 65536 + 7, std::string("\x01\x02\x03\xFF", 4)},
        {kHugeSize - 7, "the end"},
    };
}

// The bytes of the huge file from offset, length bytes, built in memory.
void hugeFileBytes(const std::vector<Piece>& pieces, uint64_t offset, uint8_t* out, size_t length) {
    memset(out, 0, length);
    for (const Piece& piece : pieces) {
        for (size_t i = 0; i < piece.bytes.size(); ++i) {
            const uint64_t at = piece.offset + i;
            if (at >= offset && at < offset + length) out[at - offset] = static_cast<uint8_t>(piece.bytes[i]);
        }
    }
}

// The read seam of the huge file: a block that holds a marker is read from the file; the
// zero runs between them are served from memory and the file position moved past them, so
// that the run costs the digests and not gigabytes of emulated reads. The engine's 64-bit
// size, totals and progress, and real reads beyond 4 GiB, are still what is tested.
struct HugeRead {
    std::vector<Piece> pieces;
    uint64_t size = 0;
    std::atomic<int> realReadsBeyond4GiB{0};
};
HugeRead g_hugeRead;

BOOL WINAPI hugeFileRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    LARGE_INTEGER zero = {}, position = {};
    if (!SetFilePointerEx(file, zero, &position, FILE_CURRENT)) return FALSE;
    const uint64_t at = static_cast<uint64_t>(position.QuadPart);
    const uint64_t length = at >= g_hugeRead.size ? 0 : std::min<uint64_t>(size, g_hugeRead.size - at);
    bool marked = false;
    for (const Piece& piece : g_hugeRead.pieces)
        marked = marked || (piece.offset < at + length && piece.offset + piece.bytes.size() > at);
    if (marked || length == 0) {
        if (at >= 4 * kGiB) ++g_hugeRead.realReadsBeyond4GiB;
        return ReadFile(file, buffer, size, read, overlapped);
    }
    memset(buffer, 0, static_cast<size_t>(length));
    LARGE_INTEGER step;
    step.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(file, step, nullptr, FILE_CURRENT)) return FALSE;
    *read = static_cast<DWORD>(length);
    return TRUE;
}

// Disabled for now: on this test bed the run takes more than four minutes per build, with
// the window thread and the worker both busy although the digests alone need well under a
// minute; to be enabled again once that is understood.
TEST_F(InputFaults, FileOfFiveGibibytesWithMarkersBeyondFourGibibytes) {
    const std::wstring path = dir.file(L"huge.bin");
    const std::vector<Piece> pieces = hugeFilePieces();
    if (!makeSparseFile(path, kHugeSize, pieces)) SKIP_OR_FAIL_UNDER_CI("no room for a 5 GiB file");
    WIN32_FILE_ATTRIBUTE_DATA information;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &information));
    const uint64_t size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    ASSERT_GT(size, 4 * kGiB + 65536);

    // The reference, one digest per thread, runs while the job does.
    const bool upper = menuChecked(IDM_UPPERCASE);
    std::string expected[kHashAlgorithmCount];
    auto stream = [&](auto feed) {
        std::vector<uint8_t> block(1 << 20);
        for (uint64_t offset = 0; offset < size; offset += block.size()) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(block.size(), size - offset));
            hugeFileBytes(pieces, offset, block.data(), length);
            feed(block.data(), length);
        }
    };
    auto hash = [&](auto digest, std::string& text) {
        stream([&](const uint8_t* data, size_t length) { digest.update(data, length); });
        text = digest.text(upper);
    };
    TestThread sha1Thread([&] { hash(reference::Sha1Reference(), expected[0]); });
    TestThread md5Thread([&] { hash(reference::Md5Reference(), expected[1]); });
    TestThread crcThread([&] { hash(reference::Crc32Reference(), expected[2]); });

    g_hugeRead.pieces = pieces;
    g_hugeRead.size = size;
    g_hugeRead.realReadsBeyond4GiB = 0;
    g_engineSeams.readBlock = hugeFileRead;
    setPath(path);
    chooseDigests(kAllDigests);
    int highest = 0;
    bool wentBack = false;
    calculate();
    const bool ended = pumpUntil(
        [&] {
            const int now = progress();
            if (now < highest) wentBack = true;
            if (now > highest) highest = now;
            return !g_app.jobRunning && !g_app.run.workerActive;
        },
        600000);
    sha1Thread.join();
    md5Thread.join();
    crcThread.join();
    ASSERT_TRUE(ended) << "the run did not end";
    EXPECT_FALSE(wentBack) << "the progress went backwards";
    EXPECT_GE(g_hugeRead.realReadsBeyond4GiB.load(), 3) << "the blocks beyond 4 GiB were not read from the file";
    EXPECT_EQ(progress(), 1000);
    EXPECT_EQ(fileStatus(), kDone);
    for (HashAlgorithm a : kAllHashAlgorithms)
        EXPECT_EQ(narrow(fileResult(a)), expected[algorithmIndex(a)]) << "digest " << algorithmIndex(a);
    DeleteFileW(path.c_str());
}

}  // namespace
