// Input files from the command line and from drops onto the main window.
#include "shell/shell_ui.h"

#include <vector>

#include "checksum/checksum_ui.h"
#include "engine/engine.h"
#include "resources/resource.h"
#include "shell/cmdline.h"
#include "shell/shell_seams.h"
#include "ui/ui.h"

ShellSeams g_shellSeams;

const wchar_t* processCommandLine() { return GetCommandLineW(); }

namespace {

// Copies the parsed requests into the record. Parsing never clears a member.
void applyRequest(AppState* app, const CommandLineRequest& request) {
    if (request.autoCalculate) app->autoCalculate = true;
    if (request.cmdLineDigests) app->cmdLineDigests = true;
    for (const DigestRow& row : kDigestRows) {
        if (request.*row.requestedByte == 1) app->*row.cmdLineByte = 1;
    }
    if (request.saveAfterJob) app->saveAfterJob = true;
    if (request.exitAfterJob) app->exitAfterJob = true;
}

// The path of the first dropped item, empty when there is none.
std::wstring firstDroppedPath(HDROP drop) {
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0) return std::wstring();
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length == 0) return std::wstring();
    std::vector<wchar_t> buffer(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, 0, buffer.data(), length + 1);
    return std::wstring(buffer.data(), copied);
}

bool isExistingFile(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

void handleCommandLine(AppState* app) {
    const wchar_t* line = g_shellSeams.commandLineSource();
    if (!line) return;
    const CommandLineRequest request = parseCommandLine(u16(line));
    applyRequest(app, request);
    if (!request.hasPath) return;
    discoverChecksumFiles(app, wide(request.path.c_str()));
    if (!app->autoCalculate && menuItemChecked(app, IDM_AUTO_ON_CMDLINE)) app->autoCalculate = true;
}

void handleDroppedFiles(AppState* app, HDROP drop) {
    // The follow-ups of a finished run (save, close) count as busy too.
    if (app->run.busy()) {
        refuseWhileBusy(app);
        DragFinish(drop);
        return;
    }
    const std::wstring path = firstDroppedPath(drop);
    if (path.empty()) {
        DragFinish(drop);
        return;
    }
    // A folder, or an item that cannot be found, loads nothing; the File page still comes
    // forward, and a run on the path it holds starts as after any drop.
    if (isExistingFile(path)) discoverChecksumFiles(app, path.c_str());
    bringPageForward(app, 0);
    DragFinish(drop);
    if (menuItemChecked(app, IDM_AUTO_ON_DROP)) startHashJob(app);
}
