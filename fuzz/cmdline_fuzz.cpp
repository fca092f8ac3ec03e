// Feeds any UTF-16 line to the command-line grammar and checks what must always hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string line(size / 2, u'\0');
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    const CommandLineRequest request = parseCommandLine(line);

    // The path is always a piece of the line, and nothing without a path is loaded.
    if (!request.hasPath && !request.path.empty()) abort();
    if (request.hasPath && line.find(request.path) == std::u16string::npos) abort();
    // Only a quoted path may hold a space, and then it stood between two quotes.
    if (request.path.find(u' ') != std::u16string::npos &&
        line.find(u"\"" + request.path + u"\"") == std::u16string::npos)
        abort();
    // Digests are chosen only between brackets.
    if (request.cmdLineDigests && line.find(u'[') == std::u16string::npos) abort();
    // A digest's byte is 1 when named, else it keeps 0xFF; the flag says whether one was named.
    const uint8_t bytes[] = {request.cmdLineCrc32, request.cmdLineMd5, request.cmdLineSha1};
    bool named = false;
    for (uint8_t byte : bytes) {
        if (byte != 1 && byte != 0xFF) abort();
        named = named || byte == 1;
    }
    if (named != request.cmdLineDigests) abort();
    if ((request.saveAfterJob || request.exitAfterJob) && !request.autoCalculate) abort();
    return 0;
}
