// The first step of the process: the search for DLLs loaded by bare name leaves out the
// program's folder and the current folder.
#include "harness.h"

#include <string>
#include <vector>

#include "app/app_seams.h"

namespace {

// A small program of the build loads sorvikprobe1.dll (put beside it) and sorvikprobe2.dll
// (put into its current folder) by bare name; its exit code has bit 0 and bit 1 for them.
// Without the step it loads both, so it is the step, not chance, that keeps them out.
TEST(DllSearch, NarrowedSearchLoadsNothingFromTheProgramOrTheCurrentFolder) {
    TempDir program;
    TempDir current;
    const std::wstring build = testExecutableFolder();
    const std::wstring probe = program.file(L"sorvik_dll_probe.exe");
    ASSERT_TRUE(CopyFileW((build + L"\\sorvik_dll_probe.exe").c_str(), probe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((build + L"\\sorvikprobe.dll").c_str(), program.file(L"sorvikprobe1.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((build + L"\\sorvikprobe.dll").c_str(), current.file(L"sorvikprobe2.dll").c_str(), FALSE));
    EXPECT_EQ(runProcess(L"\"" + probe + L"\" plain", 60000, current.path()), 3) << "the probe DLLs were not found without the step";
    EXPECT_EQ(runProcess(L"\"" + probe + L"\" narrow", 60000, current.path()), 0) << "1: program folder, 2: current folder, 100: step not taken";
}

// Where SetDefaultDllDirectories is missing (XP, and Vista or 7 without their update), the
// step falls back to SetDllDirectoryW(L""). Wine leaves the current folder searched after
// that call, so the calls themselves are checked, through the lookup seam.
struct LookupCase {
    const char* name;
    bool hasDefaultDirectories;
    bool hasSetDllDirectory;
    DllSearchStep step;
};

struct Calls {
    std::vector<DWORD> defaultFlags;
    std::vector<std::wstring> folders;
    bool hasDefaultDirectories = true;
    bool hasSetDllDirectory = true;
};
Calls g_calls;

BOOL WINAPI recordSetDefaultDllDirectories(DWORD flags) {
    g_calls.defaultFlags.push_back(flags);
    return TRUE;
}

BOOL WINAPI recordSetDllDirectory(LPCWSTR folder) {
    g_calls.folders.push_back(folder ? folder : L"(null)");
    return TRUE;
}

FARPROC WINAPI fakeLookup(const char* name) {
    if (std::string(name) == "SetDefaultDllDirectories" && g_calls.hasDefaultDirectories)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(recordSetDefaultDllDirectories));
    if (std::string(name) == "SetDllDirectoryW" && g_calls.hasSetDllDirectory)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(recordSetDllDirectory));
    return nullptr;
}

TEST(DllSearch, EachSystemGetsTheStrongestStepItHas) {
    const LookupCase cases[] = {
        {"Windows 8 on", true, true, DllSearchStep::System32Only},
        {"XP SP1 to 7 without the update", false, true, DllSearchStep::NoCurrentFolder},
        {"XP before SP1", false, false, DllSearchStep::Unchanged},
    };
    const SeamsGuard<AppSeams> seams(g_appSeams);
    g_appSeams.lookUpKernelFunction = fakeLookup;
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls = Calls();
        g_calls.hasDefaultDirectories = c.hasDefaultDirectories;
        g_calls.hasSetDllDirectory = c.hasSetDllDirectory;
        EXPECT_EQ(narrowDllSearch(), c.step);
        if (c.hasDefaultDirectories) {
            EXPECT_EQ(g_calls.defaultFlags, std::vector<DWORD>{0x800u});   // LOAD_LIBRARY_SEARCH_SYSTEM32
            EXPECT_TRUE(g_calls.folders.empty());
        } else if (c.hasSetDllDirectory) {
            EXPECT_EQ(g_calls.folders, std::vector<std::wstring>{L""});
        }
    }
}

}  // namespace
