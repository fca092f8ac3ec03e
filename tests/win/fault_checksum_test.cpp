// Malformed checksum files beside an input file or chosen by browsing, and saving onto a
// disk that fills up part way.
#include "fault_support.h"

#include <commdlg.h>

#include "checksum/format.h"

namespace {

using namespace faults;

constexpr const wchar_t* kNoFileFound = L"没有发现文件";
constexpr const wchar_t* kNoMatch = L"选中的输入文件中没有发现哈希值";

const std::string kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

struct Shape {
    const char* what;
    std::string bytes;
};

std::string withoutLineEnds(std::string bytes) {
    for (char& c : bytes)
        if (c == '\r' || c == '\n' || c == '\0') c = 'x';
    return bytes;
}

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Shapes that name report.txt badly or not at all; each is tried as .sha, .md5 and .sfv.
std::vector<Shape> malformedShapes() {
    const std::string name = "report.txt";
    return {
        {"binary noise", randomBytes(700, 42)},
        {"binary noise without line ends", withoutLineEnds(randomBytes(700, 43))},
        {"no line end", kSha1 + " *" + name},
        {"line ended by CR alone", kSha1 + " *" + name + "\r" + kSha1 + " *" + name + "\r"},
        {"only comments", "; a comment line of the kind other tools write\r\n; and another one\r\n"},
        {"comments then an empty line", "; comment line number one\r\n; comment line number two\r\n\r\n"},
        {"1 MiB", kSha1 + " *" + name + "\r\n" + std::string(1048576, ' ')},
        {"name of 1,000 characters", kSha1 + " *" + name + std::string(990, 'x') + "\r\nreport.txt 352441c2\r\n"},
        {"invalid UTF-8 name", kSha1 + " *\xFF\xFE\xC0\x80report.txt\r\nreport.txt\xC0 352441c2\r\n"},
        {"NUL inside the name", kSha1 + " *rep" + std::string(1, '\0') + "ort.txt\r\nrep" + std::string(1, '\0') +
                                    "ort.txt 352441c2\r\n"},
        {"saved as UTF-16", utf16le(kSha1 + " *" + name + "\r\n")},
    };
}

class MalformedChecksumFiles : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        input_ = dir.file(L"report.txt");
        writeFileBytes(input_, "abc");
    }
    void expectNothingLoaded() {
        for (HashAlgorithm a : kAllHashAlgorithms) {
            EXPECT_EQ(windowText(expectedEdit(&g_app, a)), L"") << "digest " << algorithmIndex(a);
            EXPECT_EQ(windowText(g_app.*digestRow(a).verifyLabel), kNoFileFound) << "digest " << algorithmIndex(a);
            EXPECT_FALSE(g_app.*digestRow(a).expectedInvalid);
        }
    }
    std::wstring input_;
};

std::wstring g_chosenFile;
BOOL WINAPI chooseFile(tagOFNW* dialog) {
    lstrcpynW(dialog->lpstrFile, g_chosenFile.c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

TEST_F(MalformedChecksumFiles, BesideTheInputGiveNoEntryAndNoMessage) {
    for (const Shape& shape : malformedShapes()) {
        SCOPED_TRACE(shape.what);
        for (const wchar_t* extension : {L".sha", L".md5", L".sfv"})
            writeFileBytes(dir.file(std::wstring(L"report") + extension), shape.bytes);
        discoverChecksumFiles(&g_app, input_.c_str());
        pumpFor(0);
        expectNothingLoaded();
        EXPECT_EQ(fileStatus(), expected::kReadyText);
        EXPECT_EQ(g_app.fileStatusColor, 0u);
        // The page still works: the input is hashed as usual.
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(fileStatus(), L"完成！");
        EXPECT_EQ(narrow(fileResult(HashAlgorithm::Sha1)), kSha1);
    }
}

TEST_F(MalformedChecksumFiles, ChosenByBrowsingChangeNoFieldAndSayAtMostNoMatch) {
    g_checksumSeams.openFileDialog = chooseFile;
    for (const Shape& shape : malformedShapes()) {
        SCOPED_TRACE(shape.what);
        discoverChecksumFiles(&g_app, input_.c_str());
        for (HashAlgorithm a : kAllHashAlgorithms) {
            g_chosenFile = dir.file(L"chosen" + std::to_wstring(algorithmIndex(a)) + L".any");
            writeFileBytes(g_chosenFile, shape.bytes);
            setStatus(&g_app, 0, expected::kReadyText, 0, false);
            clickButton(filePage(), IDC_SHA1_BROWSE + algorithmIndex(a));
            pumpFor(0);
            const std::wstring status = fileStatus();
            EXPECT_TRUE(status == expected::kReadyText || status == kNoMatch) << "digest " << algorithmIndex(a);
        }
        expectNothingLoaded();
    }
}

// A digest with a zero byte inside reaches the field cut short: it is marked invalid and
// refuses a run with the program's message, instead of being compared.
TEST_F(MalformedChecksumFiles, ZeroByteInsideTheDigestMakesTheValueInvalid) {
    std::string broken = kSha1;
    broken[10] = '\0';
    writeFileBytes(dir.file(L"report.sha"), broken + " *report.txt\r\n");
    discoverChecksumFiles(&g_app, input_.c_str());
    pumpFor(0);
    EXPECT_EQ(windowText(g_app.sha1ExpectedEdit), L"a9993e3647");
    EXPECT_TRUE(g_app.sha1ExpectedInvalid);
    EXPECT_EQ(controlTextColor(filePage(), g_app.sha1ExpectedEdit, WM_CTLCOLOREDIT), kRed);
    const int started = g_workerThreadsStarted;
    calculate();
    EXPECT_EQ(g_workerThreadsStarted.load(), started);
    EXPECT_EQ(fileStatus(), L"SHA1 验证哈希值不正确！");
}

// Saving all three files onto a disk with no room, or room for about one file: every file
// afterwards is either the earlier one, untouched, or the new one, whole; success is only
// claimed when all three are new; nothing else is left behind.
TEST_F(MalformedChecksumFiles, SavingOntoAFillingDiskLeavesEveryEarlierFileWhole) {
    const std::wstring folder = testBedFolder("SORVIK_TEST_FULL_DIR");
    if (folder.empty()) SKIP_OR_FAIL_UNDER_CI("no full-disk folder on this test bed");
    const std::wstring input = folder + L"\\faults-report.txt";
    const std::wstring filler = folder + L"\\faults-filler.bin";
    const std::wstring spacer = folder + L"\\faults-spacer.bin";
    const wchar_t* extensions[] = {L".sha", L".md5", L".sfv"};
    auto target = [&](int i) { return folder + L"\\faults-report" + extensions[i]; };
    auto cleanUp = [&] {
        for (int i = 0; i < 3; ++i) DeleteFileW(target(i).c_str());
        for (const std::wstring& path : {input, filler, spacer}) DeleteFileW(path.c_str());
    };
    cleanUp();
    writeFileBytes(input, "abc");
    setPath(input);
    chooseDigests(kAllDigests);
    ASSERT_TRUE(runToEnd());
    std::string fresh[3];
    for (HashAlgorithm a : kAllHashAlgorithms)
        fresh[algorithmIndex(a)] = formatChecksumFile(a, narrow(fileResult(a)), u"faults-report.txt");

    for (int room = 0; room < 2; ++room) {
        SCOPED_TRACE(room == 0 ? "no room" : "room for one page");
        std::string earlier[3];
        for (int i = 0; i < 3; ++i) {
            earlier[i] = "earlier file " + std::to_string(i) + std::string(static_cast<size_t>(room) * 100, '.');
            writeFileBytes(target(i), earlier[i]);
        }
        writeFileBytes(spacer, "x");
        fillDiskWith(filler);
        if (room == 1) DeleteFileW(spacer.c_str());

        clickButton(dialog, IDC_SAVE);
        const std::wstring status = fileStatus();
        int renewed = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string now = readFileBytes(target(i));
            EXPECT_TRUE(now == earlier[i] || now == fresh[i]) << "file " << i << " damaged: " << now.size() << " bytes";
            if (now == fresh[i]) ++renewed;
        }
        if (status == L"完成。选择的哈希值已保存。") EXPECT_EQ(renewed, 3) << "success claimed for a failed save";
        else EXPECT_EQ(statusColor(0), kRed);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\faults-*").c_str(), &found);
        int count = 0;
        if (search != INVALID_HANDLE_VALUE) {
            do ++count;
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        EXPECT_EQ(count, room == 0 ? 6 : 5) << "a partial file was left behind";
        DeleteFileW(filler.c_str());
        DeleteFileW(spacer.c_str());
    }
    cleanUp();
}

}  // namespace
