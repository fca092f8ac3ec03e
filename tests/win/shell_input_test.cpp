// Input files from the command line (in-process and through the real program) and drops.
#include "shell_test_support.h"

#include <commctrl.h>
#include "ui/ui.h"

using namespace shelltest;

namespace {

constexpr const wchar_t* kBusyText = L"计算哈希值操作已经在进行";

std::wstring filePathField() { return windowText(g_app.filePathEdit); }
std::wstring resultText(HashAlgorithm a) { return windowText(resultEdit(&g_app, a)); }

// A folder "shell input" (with a space) holding "a b.txt" = "abc" and "plain.txt" = "abc".
class InputFolder {
public:
    InputFolder() : folder_(root_.file(L"shell input")) {
        CreateDirectoryW(folder_.c_str(), nullptr);
        writeFileBytes(spaced(), "abc");
        writeFileBytes(plain(), "abc");
    }
    ~InputFolder() {
        for (const wchar_t* name : {L"a b.txt", L"plain.txt", L"a b.sha", L"a b.md5", L"a b.sfv"})
            DeleteFileW((folder_ + L"\\" + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring spaced() const { return folder_ + L"\\a b.txt"; }
    std::wstring plain() const { return folder_ + L"\\plain.txt"; }
    std::wstring file(const wchar_t* name) const { return folder_ + L"\\" + name; }
    const std::wstring& folder() const { return folder_; }
    const TempDir& root() const { return root_; }

private:
    TempDir root_;
    std::wstring folder_;
};

// In-process: the command line the dialog sees, with item 40008 set by a settings file.
struct LineCase {
    const char* what;
    const wchar_t* arguments; // %S stands for "a b.txt" with its folder, %P for plain.txt
    bool autoOnCommandLine;
    const wchar_t* loaded;    // %S, %P, the empty text, or null for "nothing loaded"
    bool jobRuns;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.what; }

std::wstring expand(const std::wstring& pattern, const InputFolder& input) {
    std::wstring text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size() && (pattern[i + 1] == L'S' || pattern[i + 1] == L'P')) {
            text += pattern[i + 1] == L'S' ? input.spaced() : input.plain();
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

class CommandLineTest : public MainDialogTest, public ::testing::WithParamInterface<LineCase> {
protected:
    void beforeCreate() override {
        setTestCommandLine(L"\"C:\\Program Files\\sorvik.exe\" " + expand(GetParam().arguments, input_));
        if (GetParam().autoOnCommandLine)
            writeFileBytes(fixtureSettingsPath(), bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0}));
    }
    InputFolder input_;
};

TEST_P(CommandLineTest, LoadsThePathAndStartsAJobWhenAsked) {
    const LineCase& c = GetParam();
    if (c.loaded) {
        EXPECT_EQ(filePathField(), expand(c.loaded, input_));
    } else {
        EXPECT_EQ(filePathField(), L"");
    }
    if (c.jobRuns) {
        ASSERT_TRUE(waitForJobEnd());
        EXPECT_TRUE(pumpUntil([] { return resultText(HashAlgorithm::Crc32) == kAbcCrc32; }));
    } else {
        EXPECT_FALSE(g_app.autoCalculate);
        EXPECT_EQ(g_app.workerThread, nullptr) << "a job was started";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(LineCase{"quoted path with spaces", L"\"%S\"", false, L"%S", false},
                      LineCase{"quoted path, item 40008 on", L"\"%S\"", true, L"%S", true},
                      LineCase{"-c", L"-c \"%S\"", false, L"%S", true},
                      LineCase{"-C is ignored", L"-C \"%P\"", false, L"%P", false},
                      LineCase{"-C with item 40008 on", L"-C \"%P\"", true, L"%P", true},
                      LineCase{"unclosed quote, item 40008 on", L"\"%S", true, nullptr, false},
                      LineCase{"no argument, item 40008 on", L"", true, nullptr, false}));

// The unquoted form loads only the part before the first space.
class CommandLineUnquotedTest : public MainDialogTest {
protected:
    void beforeCreate() override { setTestCommandLine(L"sorvik.exe " + input_.spaced()); }
    InputFolder input_;
};

TEST_F(CommandLineUnquotedTest, LoadsUpToTheFirstSpace) {
    EXPECT_EQ(filePathField(), input_.folder().substr(0, input_.folder().find(L' ')));
}

// -[c]: only CRC32 for the jobs of the run, and no job at start.
class CommandLineSelectionTest : public MainDialogTest {
protected:
    void beforeCreate() override { setTestCommandLine(L"sorvik.exe -[c] \"" + input_.spaced() + L"\""); }
    InputFolder input_;
};

TEST_F(CommandLineSelectionTest, SelectionWithoutActionLastsForTheRun) {
    EXPECT_EQ(filePathField(), input_.spaced());
    EXPECT_TRUE(g_app.cmdLineDigests);
    EXPECT_EQ(g_app.cmdLineCrc32, 1);
    EXPECT_EQ(g_app.cmdLineMd5, 0xFF);
    EXPECT_EQ(g_app.cmdLineSha1, 0xFF);
    EXPECT_FALSE(g_app.autoCalculate);
    EXPECT_EQ(g_app.workerThread, nullptr);
    for (int run = 0; run < 2; ++run) {
        clickButton(dialog, IDC_CALCULATE);
        ASSERT_TRUE(waitForJobEnd());
        EXPECT_EQ(resultText(HashAlgorithm::Crc32), kAbcCrc32);
        EXPECT_EQ(resultText(HashAlgorithm::Sha1), L"");
        EXPECT_EQ(resultText(HashAlgorithm::Md5), L"");
    }
}

// Drops built in memory and sent as WM_DROPFILES.
class DropTest : public MainDialogTest {
protected:
    void drop(const std::vector<std::wstring>& paths) {
        HDROP handle = makeDrop(paths);
        ASSERT_NE(handle, nullptr);
        SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
    }
    void showTextPage() {
        SendMessageW(g_app.tabControl, TCM_SETCURSEL, 1, 0);
        switchPage(&g_app);
        ASSERT_EQ(g_app.currentPage, 1);
    }
    InputFolder input_;
};

TEST_F(DropTest, OnlyTheFirstFileCounts) {
    drop({input_.spaced()});
    EXPECT_EQ(filePathField(), input_.spaced());
    drop({input_.plain(), input_.spaced(), input_.file(L"missing.txt")});
    EXPECT_EQ(filePathField(), input_.plain());
    EXPECT_EQ(g_app.workerThread, nullptr) << "item 40007 is off";
}

// A folder or a missing item loads nothing, but the File page comes to the front, and with
// item 40007 checked a run starts on the path the File page already holds.
TEST_F(DropTest, FolderOrMissingItemLoadsNothingButBringsTheFilePageAndItsRun) {
    drop({input_.plain()});
    ASSERT_EQ(filePathField(), input_.plain());
    const bool autoStates[] = {false, true};
    const bool textPageStates[] = {false, true};
    for (const std::wstring& item : {input_.folder(), input_.file(L"missing.txt")}) {
        for (bool autoOnDrop : autoStates) {
            for (bool textPageShown : textPageStates) {
                SCOPED_TRACE(testing::Message() << (item == input_.folder() ? "folder" : "missing item") << ", 40007 "
                                                << (autoOnDrop ? "on" : "off") << ", "
                                                << (textPageShown ? "Text page" : "File page") << " shown");
                if (menuChecked(IDM_AUTO_ON_DROP) != autoOnDrop) clickMenu(IDM_AUTO_ON_DROP);
                for (HashAlgorithm a : kAllHashAlgorithms) SetWindowTextW(resultEdit(&g_app, a), L"");
                if (textPageShown) showTextPage();
                drop({item});
                EXPECT_EQ(filePathField(), input_.plain());
                EXPECT_EQ(g_app.currentPage, 0) << "the File page did not come forward";
                EXPECT_TRUE(IsWindowVisible(g_app.filePage));
                ASSERT_TRUE(waitForJobEnd());
                // The results show whether a run started, on the path the page held.
                EXPECT_EQ(resultText(HashAlgorithm::Sha1), autoOnDrop ? kAbcSha1 : L"");
            }
        }
    }
}

TEST_F(DropTest, WhileTheTextPageIsShownTheFilePageShowsTheFile) {
    showTextPage();
    drop({input_.spaced()});
    EXPECT_EQ(SendMessageW(g_app.tabControl, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_app.currentPage, 0);
    EXPECT_TRUE(IsWindowVisible(g_app.filePage));
    EXPECT_EQ(filePathField(), input_.spaced());
}

// During a run and during the command line's save or close after it, a drop is refused with
// the busy message.
TEST_F(DropTest, DuringAJobOnlyTheBusyMessageAppears) {
    const struct {
        const char* name;
        std::atomic<bool>& flag;
    } cases[] = {{"run", g_app.jobRunning}, {"follow-ups", g_app.run.followUpsUnderWay}};
    drop({input_.plain()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.flag = true;
        drop({input_.spaced()});
        c.flag = false;
        EXPECT_EQ(filePathField(), input_.plain());
        EXPECT_EQ(windowText(g_app.fileStatusLabel), kBusyText);
        EXPECT_EQ(g_app.fileStatusColor, RGB(255, 0, 0));
        // Timed: it gives way to the ready text.
        EXPECT_TRUE(pumpUntil([] { return windowText(g_app.fileStatusLabel) == expected::kReadyText; }, 10000));
    }
}

TEST_F(DropTest, ItemFortySevenStartsTheJob) {
    clickMenu(IDM_AUTO_ON_DROP);
    showTextPage();
    drop({input_.spaced()});
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(resultText(HashAlgorithm::Sha1), kAbcSha1);
    EXPECT_EQ(resultText(HashAlgorithm::Crc32), kAbcCrc32);
}

// The real program with switch groups.
TEST(CommandLineProgram, SelectSaveAndExit) {
    InputFolder input;
    RunningProgram program(input.root());
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"-[sm]sx \"" + input.spaced() + L"\""));
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_NE(readFileBytes(input.file(L"a b.sha")).find("a9993e364706816aba3e25717850c26c9cd0d89d"),
              std::string::npos);
    EXPECT_NE(readFileBytes(input.file(L"a b.md5")).find("900150983cd24fb0d6963f7d28e17f72"), std::string::npos);
    EXPECT_FALSE(fileExists(input.file(L"a b.sfv")));
    // The close that the switch asked for wrote the settings file.
    EXPECT_EQ(readFileBytes(input.root().file(L"sorvik")).size(), 12u);
}

TEST(CommandLineProgram, ExitAfterAJobOnAMissingFile) {
    InputFolder input;
    RunningProgram program(input.root());
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"-x \"" + input.file(L"missing.bin") + L"\""));
    EXPECT_EQ(program.waitForExit(), 0);
}

// Without an action letter the program stays open with the file loaded.
TEST(CommandLineProgram, QuotedPathIsLoadedAndTheProgramStays) {
    InputFolder input;
    RunningProgram program(input.root());
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"\"" + input.spaced() + L"\""));
    HWND window = program.waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return remoteText(findDescendant(window, IDC_FILE_PATH)) == input.spaced(); }));
    EXPECT_EQ(remoteText(findDescendant(window, IDC_SHA1_RESULT)), L"");
    EXPECT_EQ(program.close(), 0);
}

TEST(CommandLineProgram, UnclosedQuoteLoadsNothingAndCStillRuns) {
    InputFolder input;
    RunningProgram program(input.root());
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"-cx \"" + input.spaced()));
    // The job runs on an empty path, and the exit letter closes the program.
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_FALSE(fileExists(input.file(L"a b.sha")));
}

} // namespace
