// The Explorer entry when the registry refuses part of it, and over a verb key that holds
// something of another program's. Every key made here is removed again.
#include "fault_support.h"

#include "shell/shell_ui.h"

namespace {

using namespace faults;

constexpr const wchar_t* kVerbPath = L"*\\shell\\Tarnwick.Sorvik";
constexpr const wchar_t* kCommandPath = L"*\\shell\\Tarnwick.Sorvik\\command";

class ExplorerFaults : public FaultTest {
protected:
    void beforeCreate() override {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kVerbPath);
        setTestModulePath(L"C:\\Tools\\sorvik.exe");
        preset();
    }
    void TearDown() override {
        FaultTest::TearDown();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kVerbPath);
        EXPECT_FALSE(classesKeyExists(kVerbPath)) << "a key of the test was left behind";
    }
    virtual void preset() {}
};

// A volatile verb key (one that lives only until the registry is unloaded) takes no
// lasting "command" subkey: the registry refuses the registration half way.
class ExplorerRefusedTest : public ExplorerFaults {
protected:
    void preset() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kVerbPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        HKEY probe = nullptr;
        refuses_ = RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &probe, nullptr) != ERROR_SUCCESS;
        if (probe) RegCloseKey(probe);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, kCommandPath);
    }
    bool refuses_ = false;
};

TEST_F(ExplorerRefusedTest, RefusedRegistrationLeavesTheMarkUncheckedAndSaysNothing) {
    if (!refuses_) SKIP_OR_FAIL_UNDER_CI("this registry does not refuse a lasting key below a volatile one");
    // The verb key exists, so the start shows the entry as present; removing it first.
    ASSERT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    // Made again, volatile, and this time the registration is tried onto it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kVerbPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER)) << "a refused registration shows as done";
    EXPECT_FALSE(classesKeyExists(kCommandPath));
    EXPECT_EQ(fileStatus(), expected::kReadyText) << "a registry failure is silent";
    EXPECT_TRUE(IsWindow(dialog));
}

// A verb key that holds a subkey of another program: registering adds the command and keeps
// that subkey; removing leaves the verb key with it.
class ExplorerForeignTest : public ExplorerFaults {
protected:
    void preset() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"*\\shell\\Tarnwick.Sorvik\\foreign", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const wchar_t kData[] = L"other program";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kData), sizeof kData);
        RegCloseKey(key);
    }
};

TEST_F(ExplorerForeignTest, ForeignSubkeySurvivesRegisteringAndRemoving) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);   // remove: the foreign subkey keeps the verb key
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);   // register over it
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    EXPECT_EQ(classesStringValue(kCommandPath, nullptr), L"\"C:\\Tools\\sorvik.exe\" \"%1\"");
    EXPECT_EQ(classesStringValue(L"*\\shell\\Tarnwick.Sorvik\\foreign", nullptr), L"other program");
    clickMenu(IDM_EXPLORER);   // remove again
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    EXPECT_FALSE(classesKeyExists(kCommandPath));
    EXPECT_EQ(classesStringValue(L"*\\shell\\Tarnwick.Sorvik\\foreign", nullptr), L"other program");
}

// A "command" subkey that holds a subkey of its own cannot be deleted, so the verb key stays;
// the mark clears now and the next start shows it again.
class ExplorerStuckCommandTest : public ExplorerFaults {
protected:
    void preset() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"*\\shell\\Tarnwick.Sorvik\\command\\nested", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(ExplorerStuckCommandTest, UndeletableCommandKeepsTheEntryWithoutACrash) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    EXPECT_TRUE(classesKeyExists(L"*\\shell\\Tarnwick.Sorvik\\command\\nested")) << "another program's key was deleted";
    detectExplorerIntegration(&g_app);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
}

}  // namespace
