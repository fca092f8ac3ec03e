// Settings files that are not what they should be: a folder, locked, empty, too long, or
// missing in a read-only folder. The program starts, closes and loses nothing that was there.
#include "fault_support.h"

#include "shell_test_support.h"

namespace {

using namespace faults;

const std::string kWorkedExample = shelltest::bytes({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0});
const std::string kDefaultsWritten = shelltest::bytes({1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0});

enum class Setup { Folder, Locked, Empty, TooLong, MissingInReadOnlyFolder };

struct SettingsFault {
    const char* what;
    Setup setup;
    bool recordApplied;          // else the defaults
    std::string expectedAtClose; // the settings file's bytes after the close; empty: no file
};

std::ostream& operator<<(std::ostream& out, const SettingsFault& c) { return out << c.what; }

class SettingsFaults : public MainDialogTest, public ::testing::WithParamInterface<SettingsFault> {
protected:
    void beforeCreate() override {
        folder_ = temp_.path();
        if (GetParam().setup == Setup::MissingInReadOnlyFolder) {
            folder_ = testBedFolder("SORVIK_TEST_RO_DIR");
            if (folder_.empty()) SKIP_OR_FAIL_UNDER_CI("no read-only folder on this test bed");
        }
        settings_ = folder_ + L"\\faults-sorvik";
        setTestModulePath(settings_ + L".exe");
        switch (GetParam().setup) {
        case Setup::Folder:
            ASSERT_TRUE(CreateDirectoryW(settings_.c_str(), nullptr));
            writeFileBytes(settings_ + L"\\keep.txt", "kept");
            break;
        case Setup::Locked:
            writeFileBytes(settings_, kWorkedExample);
            lock_ = CreateFileW(settings_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
            ASSERT_NE(lock_, INVALID_HANDLE_VALUE);
            break;
        case Setup::Empty:
            writeFileBytes(settings_, "");
            break;
        case Setup::TooLong:
            writeFileBytes(settings_, kWorkedExample + std::string(4096, '\x02'));
            break;
        case Setup::MissingInReadOnlyFolder:
            break;
        }
    }
    void TearDown() override {
        if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
        MainDialogTest::TearDown();
    }
    TempDir temp_;
    std::wstring folder_;
    std::wstring settings_;
    HANDLE lock_ = INVALID_HANDLE_VALUE;
};

TEST_P(SettingsFaults, StartsWithDefaultsOrTheRecordAndClosesLosingNothing) {
    const SettingsFault& c = GetParam();
    using shelltest::boxChecked;
    EXPECT_EQ(menuChecked(IDM_ALWAYS_ON_TOP), c.recordApplied);
    EXPECT_EQ(boxChecked(dialog, IDC_CRC32_CHECK), !c.recordApplied);
    EXPECT_TRUE(boxChecked(dialog, IDC_MD5_CHECK));
    EXPECT_TRUE(boxChecked(dialog, IDC_SHA1_CHECK));
    EXPECT_EQ(menuChecked(IDM_UPPERCASE), c.recordApplied);
    EXPECT_FALSE(menuChecked(IDM_AUTO_ON_DROP));
    EXPECT_EQ(menuChecked(IDM_AUTO_ON_CMDLINE), c.recordApplied);
    EXPECT_EQ(fileStatus(), expected::kReadyText) << "a settings fault is silent";

    SendMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    dialog = nullptr;
    if (lock_ != INVALID_HANDLE_VALUE) {
        CloseHandle(lock_);
        lock_ = INVALID_HANDLE_VALUE;
    }
    switch (c.setup) {
    case Setup::Folder: {
        const DWORD attributes = GetFileAttributesW(settings_.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            << "the folder was replaced";
        EXPECT_EQ(readFileBytes(settings_ + L"\\keep.txt"), "kept");
        break;
    }
    case Setup::MissingInReadOnlyFolder:
        EXPECT_FALSE(fileExists(settings_));
        break;
    default:
        EXPECT_EQ(readFileBytes(settings_), c.expectedAtClose);
    }
    EXPECT_TRUE(shelltest::leftBeside(settings_).empty()) << "the new record was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFaults,
    ::testing::Values(SettingsFault{"folder", Setup::Folder, false, ""},
                      SettingsFault{"locked with no sharing", Setup::Locked, false, kWorkedExample},
                      SettingsFault{"empty", Setup::Empty, false, kDefaultsWritten},
                      SettingsFault{"longer than 12 bytes", Setup::TooLong, true, kWorkedExample},
                      SettingsFault{"missing in a read-only folder", Setup::MissingInReadOnlyFolder, false, ""}));

}  // namespace
