// The first step of the process: the search for libraries loaded at run time is narrowed
// before anything loads one.
//
// A portable tool is started from wherever it was saved, often a Downloads folder next to
// files that others have put there. Windows, COM and the common dialogs load DLLs by bare
// name while the program runs; without this step a DLL of such a name in the program's
// folder or in the current folder would be loaded instead of the system's.
#include "app/app_state.h"

#include "app/app_seams.h"

namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD flags);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR folder);

}  // namespace

FARPROC WINAPI lookUpInKernel32(const char* name) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? GetProcAddress(kernel32, name) : nullptr;
}

AppSeams g_appSeams;

DllSearchStep narrowDllSearch() {
    // Both are looked up by name: Windows XP has neither SetDefaultDllDirectories nor, before
    // SP1, SetDllDirectoryW, and the executable must load there.
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(g_appSeams.lookUpKernelFunction("SetDefaultDllDirectories")));
    if (setDefault && setDefault(kSearchSystem32)) return DllSearchStep::System32Only;
    auto setFolder = reinterpret_cast<SetDllDirectoryFunction>(
        reinterpret_cast<void*>(g_appSeams.lookUpKernelFunction("SetDllDirectoryW")));
    // An empty folder takes the current folder out of the search; the program's own folder
    // stays in it by the system's rules.
    if (setFolder && setFolder(L"")) return DllSearchStep::NoCurrentFolder;
    return DllSearchStep::Unchanged;
}
