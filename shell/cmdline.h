// The command-line grammar: from the raw line, program name included, to the requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


struct CommandLineRequest {
    bool autoCalculate = false;
    bool cmdLineDigests = false;  // a digest was named between the brackets
    uint8_t cmdLineCrc32 = 0xFF;  // 1: named; any other value: not named
    uint8_t cmdLineMd5 = 0xFF;
    uint8_t cmdLineSha1 = 0xFF;
    bool saveAfterJob = false;
    bool exitAfterJob = false;
    bool hasPath = false;  // a path was handed over (it may be empty)
    std::u16string path;
};

// Parses the whole line as the system gives it. Only the space separates.
CommandLineRequest parseCommandLine(std::u16string_view line);
