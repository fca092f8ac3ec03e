// Loads two DLLs by bare name: sorvikprobe1.dll, which the test puts beside this program, and
// sorvikprobe2.dll, which it puts into the current folder. With the argument "narrow" the
// program's own first step, narrowDllSearch, comes before.
// Exit code: bit 0 set when the first loaded, bit 1 when the second did; 100 when the
// narrowing did not take its main path.
#include <cwchar>

#include "app/app_state.h"

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"narrow") == 0 && narrowDllSearch() != DllSearchStep::System32Only) {
        return 100;
    }
    int loaded = 0;
    if (LoadLibraryW(L"sorvikprobe1.dll")) loaded |= 1;
    if (LoadLibraryW(L"sorvikprobe2.dll")) loaded |= 2;
    return loaded;
}
