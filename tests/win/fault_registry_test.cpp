// The Explorer entry when the registry refuses part of it, in one place or in both, and over
// a verb key that holds something of another program's. Every key made here is removed again.
#include "fault_support.h"

#include "explorer_test_support.h"
#include "shell/shell_ui.h"

namespace {

using namespace faults;
using namespace explorertest;

constexpr const wchar_t* kProgram = L"C:\\Tools\\sorvik.exe";

class ExplorerFaults : public FaultTest {
protected:
    void beforeCreate() override {
        removeEntries();
        setTestModulePath(kProgram);
        preset();
    }
    void TearDown() override {
        FaultTest::TearDown();
        removeEntries();
        expectNoEntry();
    }
    virtual void preset() {}
};

// A volatile verb key (one that lives only until the registry is unloaded) takes no
// lasting "command" subkey: the registry refuses the registration half way, here in both
// places.
class ExplorerRefusedTest : public ExplorerFaults {
protected:
    void preset() override {
        makeVolatileVerbKeys();
        HKEY probe = nullptr;
        refuses_ = RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &probe, nullptr) != ERROR_SUCCESS;
        if (probe) RegCloseKey(probe);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, kCommandPath);
    }
    // "*\shell" lasting first: a volatile key made along the way would refuse every later
    // registration below it.
    static void makeVolatileVerbKeys() {
        for (Place place : {Place::MachineWide, Place::PerUser}) {
            writeKey(place, L"*\\shell");
            writeKey(place, kVerbPath, nullptr, REG_OPTION_VOLATILE);
        }
    }
    bool refuses_ = false;
};

TEST_F(ExplorerRefusedTest, RefusedRegistrationLeavesTheMarkUncheckedAndSaysNothing) {
    if (!refuses_) SKIP_OR_FAIL_UNDER_CI("this registry does not refuse a lasting key below a volatile one");
    // The verb keys exist, so the start shows the entry as present; removing them first.
    ASSERT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    expectNoEntry();
    // Made again, volatile, and this time the registration is tried onto them.
    makeVolatileVerbKeys();
    ASSERT_FALSE(HasFatalFailure());
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER)) << "a refused registration shows as done";
    for (Place place : {Place::MachineWide, Place::PerUser}) {
        EXPECT_FALSE(keyExists(place, kCommandPath)) << placeName(place);
        // What was written before the refusal stays.
        EXPECT_EQ(stringValue(place, kVerbPath, nullptr), kMenuText) << placeName(place) << " was not tried";
    }
    EXPECT_EQ(fileStatus(), expected::kReadyText) << "a registry failure is silent";
    EXPECT_TRUE(IsWindow(dialog));
}

// The machine-wide "*\shell" refused at once, as Windows refuses a process without elevation
// (and a limited user on XP): the entry goes per-user.
class ExplorerMachineWideRefusedTest : public ExplorerFaults {
protected:
    void preset() override { g_shellSeams.createShellKey = refuseMachineWide; }
};

TEST_F(ExplorerMachineWideRefusedTest, EntryLandsPerUserWithTheMarkSet) {
    ASSERT_FALSE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER)) << "the per-user entry does not show";
    expectEntryIn(Place::PerUser, kProgram);
    EXPECT_FALSE(keyExists(Place::MachineWide, kVerbPath));
    EXPECT_EQ(fileStatus(), expected::kReadyText);
}

TEST_F(ExplorerMachineWideRefusedTest, PerUserEntryShowsAtTheNextStartAndIsRemoved) {
    clickMenu(IDM_EXPLORER);
    ASSERT_TRUE(keyExists(Place::PerUser, kVerbPath));
    // What a start does with the mark it finds unchecked.
    CheckMenuItem(g_app.mainMenu, IDM_EXPLORER, MF_BYCOMMAND | MF_UNCHECKED);
    detectExplorerIntegration(&g_app);
    EXPECT_TRUE(menuChecked(IDM_EXPLORER)) << "the next start misses the per-user entry";
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    expectNoEntry();
}

// Both places refused: nothing is written, the mark stays unchecked, nothing is said.
class ExplorerBothRefusedTest : public ExplorerFaults {
protected:
    void preset() override { g_shellSeams.createShellKey = refuseBoth; }
};

TEST_F(ExplorerBothRefusedTest, MarkStaysUncheckedAndNothingIsWritten) {
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    expectNoEntry();
    EXPECT_EQ(fileStatus(), expected::kReadyText) << "a registry failure is silent";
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
    EXPECT_EQ(classesStringValue(kCommandPath, nullptr), L"\"" + std::wstring(kProgram) + L"\" \"%1\"");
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
