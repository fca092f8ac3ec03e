// The Explorer entry in Wine's HKEY_CLASSES_ROOT, written and removed through item 40005.
#include "shell_test_support.h"

using namespace shelltest;

namespace {

constexpr const wchar_t* kVerbPath = L"*\\shell\\Tarnwick.Sorvik";
constexpr const wchar_t* kCommandPath = L"*\\shell\\Tarnwick.Sorvik\\command";
constexpr const wchar_t* kMenuText = L"生成哈希值 (SHA-1, MD5, CRC32)";
constexpr const wchar_t* kSpacedProgram = L"C:\\My Tools\\sorvik copy.exe";

DWORD subkeyCount(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return count;
}

void writeKey(const wchar_t* path, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void removeEntry() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kVerbPath); }

void expectEntryFor(const std::wstring& program) {
    EXPECT_EQ(classesStringValue(kVerbPath, nullptr), kMenuText);
    EXPECT_EQ(classesStringValue(kVerbPath, L"icon"), L"\"" + program + L"\",0");
    EXPECT_EQ(classesStringValue(kCommandPath, nullptr), L"\"" + program + L"\" \"%1\"");
    EXPECT_EQ(subkeyCount(kVerbPath), 1u);
}

// Each test starts without an entry, or with the one that preset() writes, and leaves none.
class ExplorerTest : public MainDialogTest {
protected:
    void beforeCreate() override {
        removeEntry();
        setTestModulePath(kSpacedProgram);
        preset();
    }
    void TearDown() override {
        MainDialogTest::TearDown();
        removeEntry();
    }
    virtual void preset() {}
};

TEST_F(ExplorerTest, RegistersWithQuotedPathsAndRemovesAgain) {
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    expectEntryFor(kSpacedProgram);

    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    EXPECT_FALSE(classesKeyExists(kVerbPath));
}

TEST_F(ExplorerTest, RegisteringTwiceOverwritesTheSameEntry) {
    clickMenu(IDM_EXPLORER);
    // As after a refused removal: the mark is off while the key stays.
    CheckMenuItem(g_app.mainMenu, IDM_EXPLORER, MF_BYCOMMAND | MF_UNCHECKED);
    setTestModulePath(L"D:\\Other Place\\sorvik.exe");
    clickMenu(IDM_EXPLORER);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    expectEntryFor(L"D:\\Other Place\\sorvik.exe");
}

class ExplorerOtherCopyTest : public ExplorerTest {
protected:
    void preset() override {
        writeKey(kVerbPath, kMenuText);
        writeKey(kCommandPath, L"\"E:\\elsewhere\\sorvik.exe\" \"%1\"");
    }
};

TEST_F(ExplorerOtherCopyTest, AnotherCopysEntryShowsCheckedIsRemovedThenReplaced) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(classesKeyExists(kVerbPath));
    clickMenu(IDM_EXPLORER);
    expectEntryFor(kSpacedProgram);
}

class ExplorerForeignSubkeyTest : public ExplorerTest {
protected:
    void preset() override {
        writeKey(kVerbPath, kMenuText);
        writeKey(kCommandPath, L"x");
        writeKey(L"*\\shell\\Tarnwick.Sorvik\\foreign", L"y");
    }
};

TEST_F(ExplorerForeignSubkeyTest, VerbKeyWithAForeignSubkeyStaysButTheMarkClears) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    EXPECT_TRUE(classesKeyExists(kVerbPath));
    EXPECT_FALSE(classesKeyExists(kCommandPath));
}

class ExplorerNoCommandTest : public ExplorerTest {
protected:
    void preset() override { writeKey(kVerbPath, kMenuText); }
};

TEST_F(ExplorerNoCommandTest, VerbKeyWithoutCommandIsDetectedAndRemoved) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(classesKeyExists(kVerbPath));
}

// The real program registers itself through item 40005; a start after it shows the mark.
class ExplorerNextStartTest : public ExplorerTest {
protected:
    void preset() override {
        RunningProgram program(folder_, L"sorvik copy.exe");
        ASSERT_TRUE(program.copied());
        ASSERT_TRUE(program.start(L""));
        HWND window = program.waitForWindow();
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_EXPLORER, 0), 0);
        EXPECT_EQ(program.close(), 0);
        registered_ = program.program();
    }
    TempDir folder_;
    std::wstring registered_;
};

TEST_F(ExplorerNextStartTest, MarkMatchesTheRegistrationOfTheRealProgram) {
    expectEntryFor(registered_);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
}

} // namespace
