// The Explorer entry written and removed through item 40005, in Wine's HKEY_CLASSES_ROOT where
// the machine-wide write is allowed, and found and removed in either place of it.
#include "explorer_test_support.h"
#include "shell_test_support.h"

using namespace shelltest;
using namespace explorertest;

namespace {

constexpr const wchar_t* kSpacedProgram = L"C:\\My Tools\\sorvik copy.exe";

// Where the machine-wide write is allowed, the entry goes there alone.
void expectEntryFor(const std::wstring& program) {
    expectEntryIn(Place::MachineWide, program);
    EXPECT_FALSE(keyExists(Place::PerUser, kVerbPath)) << "the entry was also written per-user";
}

// Each test starts without an entry, or with the one that preset() writes, and leaves none.
class ExplorerTest : public MainDialogTest {
protected:
    void beforeCreate() override {
        removeEntries();
        setTestModulePath(kSpacedProgram);
        preset();
    }
    void TearDown() override {
        MainDialogTest::TearDown();
        removeEntries();
        expectNoEntry();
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
    expectNoEntry();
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
        writeKey(Place::MachineWide, kVerbPath, kMenuText);
        writeKey(Place::MachineWide, kCommandPath, L"\"E:\\elsewhere\\sorvik.exe\" \"%1\"");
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
        writeKey(Place::MachineWide, kVerbPath, kMenuText);
        writeKey(Place::MachineWide, kCommandPath, L"x");
        writeKey(Place::MachineWide, L"*\\shell\\Tarnwick.Sorvik\\foreign", L"y");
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
    void preset() override { writeKey(Place::MachineWide, kVerbPath, kMenuText); }
};

TEST_F(ExplorerNoCommandTest, VerbKeyWithoutCommandIsDetectedAndRemoved) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(classesKeyExists(kVerbPath));
}

// An entry found at the start in one place or both: machine-wide as an earlier run with
// elevation left it, per-user as one without elevation did. It shows checked, and choosing
// the item removes it from every place.
struct EntryPlaces {
    const char* name;
    bool machineWide;
    bool perUser;
};

void PrintTo(const EntryPlaces& places, std::ostream* out) { *out << places.name; }

class ExplorerPlacesTest : public ExplorerTest, public ::testing::WithParamInterface<EntryPlaces> {
protected:
    void preset() override {
        for (Place place : {Place::MachineWide, Place::PerUser}) {
            if (!(place == Place::MachineWide ? GetParam().machineWide : GetParam().perUser)) continue;
            writeKey(place, kVerbPath, kMenuText);
            writeKey(place, kCommandPath, L"\"E:\\elsewhere\\sorvik.exe\" \"%1\"");
        }
    }
};

TEST_P(ExplorerPlacesTest, EntryInEitherPlaceIsDetectedAndRemovedFromBoth) {
    EXPECT_TRUE(menuChecked(IDM_EXPLORER));
    clickMenu(IDM_EXPLORER);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER));
    expectNoEntry();
    detectExplorerIntegration(&g_app);
    EXPECT_FALSE(menuChecked(IDM_EXPLORER)) << "the next start finds an entry";
}

INSTANTIATE_TEST_SUITE_P(Places, ExplorerPlacesTest,
                         ::testing::Values(EntryPlaces{"MachineWide", true, false}, EntryPlaces{"PerUser", false, true},
                                           EntryPlaces{"Both", true, true}),
                         [](const ::testing::TestParamInfo<EntryPlaces>& info) { return std::string(info.param.name); });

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
