// A thousand generated command lines through the running program's handleCommandLine,
// compared with a reference of the grammar written here, independently of the program's parser.
#include "fault_support.h"

#include "shell/shell_ui.h"

namespace {

using namespace faults;

// What a command line asks for, as the record's requests and the File page's path field:
// whether the command line chose digests, and which.
struct Requests {
    bool autoCalculate = false;
    bool cmdLineDigests = false;
    uint8_t crc32 = 0xFF, md5 = 0xFF, sha1 = 0xFF;  // 1: chosen
    bool saveAfterJob = false;
    bool exitAfterJob = false;
    bool loaded = false;
    std::wstring path;

    bool operator==(const Requests& o) const {
        return autoCalculate == o.autoCalculate && cmdLineDigests == o.cmdLineDigests && crc32 == o.crc32 &&
               md5 == o.md5 && sha1 == o.sha1 && saveAfterJob == o.saveAfterJob && exitAfterJob == o.exitAfterJob &&
               loaded == o.loaded && (!loaded || path == o.path);
    }
};

std::string describe(const Requests& r) {
    std::string text = "auto " + std::to_string(r.autoCalculate) + " digests " + std::to_string(r.cmdLineDigests) +
                       " c/m/s " + std::to_string(r.crc32) + "/" + std::to_string(r.md5) + "/" +
                       std::to_string(r.sha1) + " save " + std::to_string(r.saveAfterJob) + " exit " +
                       std::to_string(r.exitAfterJob) + " loaded " + std::to_string(r.loaded);
    if (r.loaded) text += " path of " + std::to_string(r.path.size()) + " units [" + narrow(r.path.substr(0, 60)) + "]";
    return text;
}

// The grammar, read character by character: program name, spaces, one switch group after a
// hyphen, then one path, quoted or up to the next space. Only U+0020 separates.
Requests referenceRequests(const std::wstring& line) {
    Requests r;
    const size_t n = line.size();
    if (n == 0) return r;
    size_t at;
    if (line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        if (close == std::wstring::npos) return r;
        at = close + 1;
    } else {
        const size_t space = line.find(L' ', 1);
        if (space == std::wstring::npos) return r;
        at = space;
    }
    while (at < n && line[at] == L' ') ++at;
    if (at == n) return r;
    if (line[at] == L'-') {
        bool inside = false;
        for (++at; at < n && line[at] != L' '; ++at) {
            switch (line[at]) {
            case L'[': inside = true; break;
            case L']': inside = false; break;
            case L'c':
                if (inside) r.crc32 = 1, r.cmdLineDigests = true;
                else r.autoCalculate = true;
                break;
            case L'm':
                if (inside) r.md5 = 1, r.cmdLineDigests = true;
                break;
            case L's':
                if (inside) r.sha1 = 1, r.cmdLineDigests = true;
                else r.autoCalculate = r.saveAfterJob = true;
                break;
            case L'x': r.autoCalculate = r.exitAfterJob = true; break;
            default: break;
            }
        }
        if (at < n) ++at;   // the one space that ends the group
    }
    if (at < n && line[at] == L'"') {
        const size_t close = line.find(L'"', at + 1);
        if (close == std::wstring::npos) return r;
        r.path = line.substr(at + 1, close - at - 1);
    } else {
        const size_t space = line.find(L' ', at);
        r.path = line.substr(at, space == std::wstring::npos ? std::wstring::npos : space - at);
    }
    r.loaded = true;
    return r;
}

// Deterministic pieces of command lines, with the characters the grammar cares about.
class LineMaker {
public:
    explicit LineMaker(uint32_t seed) : state_(seed) {}
    uint32_t next(uint32_t below) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % below;
    }
    std::wstring pick(std::initializer_list<const wchar_t*> choices) {
        const uint32_t i = next(static_cast<uint32_t>(choices.size()));
        return *(choices.begin() + i);
    }
    std::wstring run(size_t length, const wchar_t* alphabet) {
        const size_t size = wcslen(alphabet);
        std::wstring text;
        for (size_t i = 0; i < length; ++i) text += alphabet[next(static_cast<uint32_t>(size))];
        return text;
    }
    std::wstring line() {
        std::wstring text = pick({L"sorvik.exe", L"\"C:\\Program Files\\sorvik.exe\"", L"\"sorvik.exe\"",
                                  L"sorvik.exe\t", L"C:\\t\tx\\sorvik.exe", L"\"", L"", L" sorvik", L"\"a\"b"});
        text += run(next(4), L"  \t");
        if (next(3) != 0) text += L"-" + run(next(12), L"cmsx[]CMSXcmsx[]-\"a1\t");
        text += run(next(3), L" ");
        switch (next(6)) {
        case 0: text += L"\"" + run(next(40), L"ab \t-cs\\.\u4e2d") + L"\""; break;
        case 1: text += L"\"" + run(next(40), L"ab \t-cs\\."); break;   // never closed
        case 2: text += run(next(40), L"ab\t-cs\\.\u00e9\U0001F600"); break;
        case 3: text += run(next(32768), L"abcdefgh\\. \t\"-"); break;   // long, up to the 32,767 of a command line
        default: text += run(next(20), L"ab c\t\"-.\\x"); break;
        }
        if (next(4) == 0) text += L" " + run(next(20), L"ab -\"c");
        if (text.size() > 32767) text.resize(32767);
        return text;
    }

private:
    uint32_t state_;
};

std::wstring g_line;
const wchar_t* generatedLine() { return g_line.c_str(); }

using CommandLineLoad = FaultTest;

TEST_F(CommandLineLoad, ThousandGeneratedLinesFollowTheGrammar) {
    ASSERT_FALSE(menuChecked(IDM_AUTO_ON_CMDLINE));
    g_shellSeams.commandLineSource = generatedLine;
    constexpr const wchar_t* kUntouched = L"<untouched>";
    LineMaker maker(20240611);
    int mismatches = 0, loaded = 0, longest = 0;
    for (int i = 0; i < 1000; ++i) {
        g_line = maker.line();
        if (static_cast<int>(g_line.size()) > longest) longest = static_cast<int>(g_line.size());
        AppState* app = &g_app;
        app->autoCalculate = false;
        app->cmdLineDigests = false;
        app->cmdLineCrc32 = app->cmdLineMd5 = app->cmdLineSha1 = 0xFF;
        app->saveAfterJob = false;
        app->exitAfterJob = false;
        SetWindowTextW(g_app.filePathEdit, kUntouched);

        handleCommandLine(app);

        Requests actual;
        actual.autoCalculate = app->autoCalculate;
        actual.cmdLineDigests = app->cmdLineDigests;
        actual.crc32 = app->cmdLineCrc32;
        actual.md5 = app->cmdLineMd5;
        actual.sha1 = app->cmdLineSha1;
        actual.saveAfterJob = app->saveAfterJob;
        actual.exitAfterJob = app->exitAfterJob;
        actual.path = windowText(g_app.filePathEdit);
        actual.loaded = actual.path != kUntouched;
        const Requests expected = referenceRequests(g_line);
        if (expected.loaded) ++loaded;
        if (!(actual == expected) && ++mismatches <= 10) {
            ADD_FAILURE() << "line " << i << " of " << g_line.size() << " units [" << narrow(g_line.substr(0, 80))
                          << "]\n  expected " << describe(expected) << "\n  actual   " << describe(actual);
        }
        EXPECT_FALSE(g_app.jobRunning) << "handleCommandLine started a run by itself";
    }
    std::printf("[ faults ] 1000 command lines, %d loading a path, longest %d units, %d mismatches\n", loaded,
                longest, mismatches);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(loaded, 300);
}

}  // namespace
