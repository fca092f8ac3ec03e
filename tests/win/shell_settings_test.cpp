// The settings file beside the executable and the two window options.
#include <cwchar>
#include <memory>

#include "shell_test_support.h"

#include <commctrl.h>

using namespace shelltest;

namespace {

// The seven options as the window shows them.
struct WindowOptions {
    bool onTop, crc32, md5, sha1, upper, onDrop, onCommandLine;
};

WindowOptions optionsOf(HWND dialog) {
    return {menuChecked(IDM_ALWAYS_ON_TOP),  boxChecked(dialog, IDC_CRC32_CHECK), boxChecked(dialog, IDC_MD5_CHECK),
            boxChecked(dialog, IDC_SHA1_CHECK), menuChecked(IDM_UPPERCASE),        menuChecked(IDM_AUTO_ON_DROP),
            menuChecked(IDM_AUTO_ON_CMDLINE)};
}

void expectWindowShows(HWND dialog, const WindowOptions& e) {
    const WindowOptions a = optionsOf(dialog);
    EXPECT_EQ(a.onTop, e.onTop);
    EXPECT_EQ(ZOrderWatch::askedTopmost(), e.onTop);
    EXPECT_EQ(a.crc32, e.crc32);
    EXPECT_EQ(a.md5, e.md5);
    EXPECT_EQ(a.sha1, e.sha1);
    EXPECT_EQ(a.upper, e.upper);
    const LONG style = GetWindowLongW(g_app.sha1ResultEdit, GWL_STYLE);
    EXPECT_EQ((style & ES_UPPERCASE) != 0, e.upper);
    EXPECT_EQ((style & ES_LOWERCASE) != 0, !e.upper);
    EXPECT_EQ(a.onDrop, e.onDrop);
    EXPECT_EQ(a.onCommandLine, e.onCommandLine);
}

const std::string kDefaultsWritten = bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0});
const WindowOptions kDefaults = {false, true, true, true, false, false, false};
const char* const kNoFile = "(none)";

struct LoadCase {
    const char* what;
    std::string file; // kNoFile: no settings file
    WindowOptions shown;
    std::string writtenAtClose;
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.what; }

// Every fixture here watches the Z-order requests from before the dialog exists.
class WatchedDialogTest : public MainDialogTest {
protected:
    ZOrderWatch zOrder_;
};

class SettingsFileTest : public WatchedDialogTest, public ::testing::WithParamInterface<LoadCase> {
protected:
    void beforeCreate() override {
        DeleteFileW(fixtureSettingsPath().c_str());
        if (GetParam().file != kNoFile) writeFileBytes(fixtureSettingsPath(), GetParam().file);
    }
};

TEST_P(SettingsFileTest, LoadsAtStartAndWritesAtClose) {
    const LoadCase& c = GetParam();
    expectWindowShows(dialog, c.shown);
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_EQ(readFileBytes(fixtureSettingsPath()), c.writtenAtClose);
    EXPECT_TRUE(leftBeside(fixtureSettingsPath()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        LoadCase{"no file", kNoFile, kDefaults, kDefaultsWritten},
        LoadCase{"worked example", bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0}),
                 {true, false, true, true, true, false, true}, bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0})},
        LoadCase{"8 bytes", bytes({1, 0, 7, 7, 1, 0, 0, 1}), {true, false, false, true, false, false, false},
                 bytes({1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0})},
        LoadCase{"7 bytes", bytes({1, 0, 1, 0, 1, 0, 0}), kDefaults, kDefaultsWritten},
        LoadCase{"version 2", bytes({2, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0}), kDefaults, kDefaultsWritten},
        LoadCase{"0xFF bytes", bytes({1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                 {true, true, true, true, true, true, true}, bytes({1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0})},
        LoadCase{"all digest boxes off", bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                 {false, false, false, false, false, false, false}, bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})}));

// Changes of the session reach the file at the close.
class SettingsSaveTest : public WatchedDialogTest {};

TEST_F(SettingsSaveTest, OptionsChangedWhileRunningAreWrittenAtClose) {
    clickMenu(IDM_ALWAYS_ON_TOP);
    clickMenu(IDM_AUTO_ON_DROP);
    CheckDlgButton(dialog, IDC_MD5_CHECK, BST_UNCHECKED);
    clickMenu(IDM_UPPERCASE);
    clickMenu(IDM_UPPERCASE);
    EXPECT_FALSE(fileExists(fixtureSettingsPath())) << "written before the close";
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_EQ(readFileBytes(fixtureSettingsPath()), bytes({1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0}));
}

// An executable whose name lacks a three-letter extension reads and writes nothing.
class SettingsNameTest : public WatchedDialogTest, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void beforeCreate() override {
        folder_ = std::make_unique<TempDir>();
        setTestModulePath(folder_->file(GetParam()));
    }
    std::unique_ptr<TempDir> folder_;
};

bool folderIsEmpty(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    bool empty = true;
    if (search == INVALID_HANDLE_VALUE) return true;
    do {
        if (lstrcmpW(found.cFileName, L".") && lstrcmpW(found.cFileName, L"..")) empty = false;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

TEST_P(SettingsNameTest, NoSettingsFileAtAll) {
    expectWindowShows(dialog, kDefaults);
    clickMenu(IDM_AUTO_ON_CMDLINE);
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_TRUE(folderIsEmpty(folder_->path()));
}

INSTANTIATE_TEST_SUITE_P(Names, SettingsNameTest, ::testing::Values(L"hashtool", L"hashtool.ex", L"hashtool.exee"));

// The shortest names: a.exe keeps its options in a, and the record is written into a
// temporary file of a name no longer than that first.
class SettingsShortNameTest : public SettingsNameTest {};

TEST_P(SettingsShortNameTest, TheSettingsFileIsSavedAndNothingElse) {
    clickMenu(IDM_AUTO_ON_CMDLINE);
    DestroyWindow(dialog);
    dialog = nullptr;
    const std::wstring program = GetParam();
    const std::wstring name = program.substr(0, program.size() - 4);
    EXPECT_EQ(readFileBytes(folder_->file(name)), bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(filesIn(folder_->path()), std::vector<std::wstring>{name});
}

INSTANTIATE_TEST_SUITE_P(Names, SettingsShortNameTest, ::testing::Values(L"a.exe", L"ab.exe", L"abc.exe", L"abcd.exe"));

// The longest program paths: wherever the executable itself can be, its settings file is
// saved too, and the temporary file that it is written into first fits there. Two limits bind
// a path: without the \\?\ prefix Windows takes fewer than MAX_PATH units, which Wine does not
// enforce, so the file's creation and move here refuse longer paths as Windows does; and a name
// in a folder has at most 255 units, which the system enforces itself.
enum class LongestPath { WithoutPrefix, LongestName };

class SettingsPathLimitTest : public WatchedDialogTest, public ::testing::WithParamInterface<LongestPath> {
protected:
    void beforeCreate() override {
        const std::wstring& folder = folder_.path();
        if (GetParam() == LongestPath::WithoutPrefix) {
            // An executable path of MAX_PATH - 1 units.
            const size_t nameLength = MAX_PATH - 1 - folder.size() - 1 - 4;
            ASSERT_LE(nameLength, 251u) << "the temporary folder is too short for this test";
            settings_ = folder + L"\\" + std::wstring(nameLength, L'p');
        } else {
            // An executable name of 255 units, in a path that the prefix lets be longer.
            settings_ = L"\\\\?\\" + folder + L"\\" + std::wstring(251, L'n');
        }
        writeFileBytes(settings_, kWorkedExample);
        ASSERT_EQ(readFileBytes(settings_), kWorkedExample);
        setTestModulePath(settings_ + L".exe");
    }
    void TearDown() override {
        MainDialogTest::TearDown();
        // Removed by its own path: without the prefix it may be too long for Windows.
        for (const std::wstring& name : leftBeside(settings_)) DeleteFileW((folderOf(settings_) + name).c_str());
        DeleteFileW(settings_.c_str());
    }
    static std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }
    const std::string kWorkedExample = bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0});
    WindowsPathLimit pathLimit_;
    TempDir folder_;
    std::wstring settings_;
};

TEST_P(SettingsPathLimitTest, TheSettingsFileIsReadAndReplaced) {
    expectWindowShows(dialog, {true, false, true, true, true, false, true});
    clickMenu(IDM_AUTO_ON_CMDLINE);
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_EQ(readFileBytes(settings_), bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0})) << "not saved";
    EXPECT_TRUE(leftBeside(settings_).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, SettingsPathLimitTest,
                         ::testing::Values(LongestPath::WithoutPrefix, LongestPath::LongestName),
                         [](const ::testing::TestParamInfo<LongestPath>& info) {
                             return std::string(info.param == LongestPath::WithoutPrefix ? "WithoutPrefix"
                                                                                          : "LongestName");
                         });

// A folder without write access keeps the old file and starts with it again.
class SettingsReadOnlyTest : public WatchedDialogTest {
protected:
    void beforeCreate() override {
        wchar_t folder[MAX_PATH] = {};
        if (!GetEnvironmentVariableW(L"SORVIK_TEST_RO_DIR", folder, MAX_PATH)) SKIP_OR_FAIL_UNDER_CI("no read-only folder");
        // tests/fixtures/ro-seed/shell-settings/sorvik holds the worked example.
        if (!fileExists(std::wstring(folder) + L"\\shell-settings\\sorvik"))
            SKIP_OR_FAIL_UNDER_CI("the read-only folder was mounted without this seed");
        setTestModulePath(std::wstring(folder) + L"\\shell-settings\\sorvik.exe");
    }
};

TEST_F(SettingsReadOnlyTest, ChangesAreLostWithoutMessageAndTheFileStays) {
    expectWindowShows(dialog, {true, false, true, true, true, false, true});
    clickMenu(IDM_ALWAYS_ON_TOP);
    clickMenu(IDM_AUTO_ON_DROP);
    DestroyWindow(dialog);
    dialog = nullptr;
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SORVIK_TEST_RO_DIR", folder, MAX_PATH);
    EXPECT_EQ(readFileBytes(std::wstring(folder) + L"\\shell-settings\\sorvik"),
              bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0}));
}

// A full disk: the new record cannot be written, and the previous file stays whole.
class SettingsFullDiskTest : public WatchedDialogTest {
protected:
    void beforeCreate() override {
        wchar_t folder[MAX_PATH] = {};
        if (!GetEnvironmentVariableW(L"SORVIK_TEST_FULL_DIR", folder, MAX_PATH)) SKIP_OR_FAIL_UNDER_CI("no full disk");
        folder_ = std::wstring(folder) + L"\\shell-settings";
        CreateDirectoryW(folder_.c_str(), nullptr);
        writeFileBytes(folder_ + L"\\sorvik", bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0}));
        setTestModulePath(folder_ + L"\\sorvik.exe");
    }
    void TearDown() override {
        MainDialogTest::TearDown();
        if (folder_.empty()) return;
        for (const std::wstring& name : filesIn(folder_)) DeleteFileW((folder_ + L"\\" + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // Fills the disk to the last byte.
    void fillDisk() { fillDiskWith(folder_ + L"\\filler"); }
    std::wstring folder_;
};

TEST_F(SettingsFullDiskTest, FailedWriteKeepsThePreviousFile) {
    expectWindowShows(dialog, {false, true, true, true, false, true, false});
    clickMenu(IDM_UPPERCASE);
    fillDisk();
    DestroyWindow(dialog);
    dialog = nullptr;
    EXPECT_EQ(readFileBytes(folder_ + L"\\sorvik"), bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0}));
    EXPECT_TRUE(leftBeside(folder_ + L"\\sorvik").empty());
}

// The settings survive a real start and close of the program.
TEST(SettingsProgram, RoundTripThroughTheRealProgram) {
    TempDir folder;
    RunningProgram program(folder);
    ASSERT_TRUE(program.copied()) << "sorvik.exe is not beside the tests";
    writeFileBytes(folder.file(L"sorvik"), bytes({1, 0, 9, 9, 0xFF, 0, 1, 1, 0x80, 0, 0, 0x55}));
    ASSERT_TRUE(program.start(L""));
    HWND window = program.waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(remoteChecked(window, IDC_CRC32_CHECK));
    EXPECT_TRUE(remoteChecked(window, IDC_MD5_CHECK));
    EXPECT_TRUE(remoteChecked(window, IDC_SHA1_CHECK));
    EXPECT_EQ(program.close(), 0);
    EXPECT_EQ(readFileBytes(folder.file(L"sorvik")), bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0}));
}

// The upper-case option: styles and texts of the nine fields.
class UpperCaseTest : public WatchedDialogTest {};

TEST_F(UpperCaseTest, RecasesAsciiLettersAndKeepsOtherStyleBits) {
    SetWindowTextW(g_app.sha1ResultEdit, L"3a9f0b");
    SetWindowTextW(g_app.md5TextResultEdit, L"");
    SendMessageW(g_app.crc32ExpectedEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc 中文 xyz"));
    HWND fields[] = {g_app.sha1ResultEdit,     g_app.md5ResultEdit,     g_app.crc32ResultEdit,
                     g_app.sha1TextResultEdit, g_app.md5TextResultEdit, g_app.crc32TextResultEdit,
                     g_app.sha1ExpectedEdit,   g_app.md5ExpectedEdit,   g_app.crc32ExpectedEdit};
    LONG before[9];
    for (int i = 0; i < 9; ++i) before[i] = GetWindowLongW(fields[i], GWL_STYLE);
    // The File page is shown, so its result fields are visible and the Text page's hidden.
    ASSERT_TRUE(before[0] & WS_VISIBLE);
    ASSERT_FALSE(before[3] & WS_VISIBLE);

    clickMenu(IDM_UPPERCASE);
    EXPECT_TRUE(menuChecked(IDM_UPPERCASE));
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetWindowLongW(fields[i], GWL_STYLE), (before[i] & ~ES_LOWERCASE) | ES_UPPERCASE);
    }
    EXPECT_EQ(windowText(g_app.sha1ResultEdit), L"3A9F0B");
    EXPECT_EQ(windowText(g_app.crc32ExpectedEdit), L"ABC 中文 XYZ");
    EXPECT_EQ(windowText(g_app.md5TextResultEdit), L"");

    // Back to lower case: letters that were upper case before the first toggle go down too.
    SendMessageW(g_app.md5ResultEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ABCDEF"));
    clickMenu(IDM_UPPERCASE);
    EXPECT_FALSE(menuChecked(IDM_UPPERCASE));
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetWindowLongW(fields[i], GWL_STYLE), before[i]);
    }
    EXPECT_EQ(windowText(g_app.sha1ResultEdit), L"3a9f0b");
    EXPECT_EQ(windowText(g_app.md5ResultEdit), L"abcdef");
    EXPECT_EQ(windowText(g_app.crc32ExpectedEdit), L"abc 中文 xyz");
}

TEST_F(UpperCaseTest, AlwaysOnTopTogglesTheTopmostState) {
    ASSERT_TRUE(zOrder_.installed());
    EXPECT_FALSE(ZOrderWatch::askedTopmost());
    clickMenu(IDM_ALWAYS_ON_TOP);
    EXPECT_TRUE(menuChecked(IDM_ALWAYS_ON_TOP));
    EXPECT_TRUE(ZOrderWatch::askedTopmost());
    clickMenu(IDM_ALWAYS_ON_TOP);
    EXPECT_FALSE(menuChecked(IDM_ALWAYS_ON_TOP));
    EXPECT_FALSE(ZOrderWatch::askedTopmost());
    EXPECT_FALSE(isTopmost(dialog));
}

// The window itself becomes topmost with the option, and stops being so: its extended style,
// and its place above a window that is not topmost. Wine keeps the dialog out of the topmost
// band while it owns a topmost popup (the tooltip window), where Windows makes the owned
// windows topmost along with it; the state with the tooltip is printed, and the check is made
// without it.
TEST_F(UpperCaseTest, AlwaysOnTopMakesTheWindowTopmost) {
    clickMenu(IDM_ALWAYS_ON_TOP);
    std::printf("[ topmost ] with the owned tooltip the window is %stopmost\n", isTopmost(dialog) ? "" : "not ");
    clickMenu(IDM_ALWAYS_ON_TOP);
    ASSERT_FALSE(isTopmost(dialog));
    DestroyWindow(g_app.tooltipWindow);
    g_app.tooltipWindow = nullptr;
    HWND other = CreateWindowExW(0, L"Static", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    clickMenu(IDM_ALWAYS_ON_TOP);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(isTopmost(dialog));
    HWND first = GetTopWindow(nullptr);
    while (first && first != dialog && first != other) first = GetWindow(first, GW_HWNDNEXT);
    EXPECT_EQ(first, dialog) << "a window that is not topmost lies above the dialog";
    clickMenu(IDM_ALWAYS_ON_TOP);
    EXPECT_FALSE(isTopmost(dialog));
    DestroyWindow(other);
}

} // namespace
