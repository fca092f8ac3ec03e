// The command-line grammar: from the raw line, program name included, to the requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "resources/digest_rows.h"

struct CommandLineRequest {
    bool autoCalculate = false;
    DigestChoice cmdLineDigests;  // the digests named between the brackets, if any
    bool saveAfterJob = false;
    bool exitAfterJob = false;
    bool hasPath = false;  // a path was handed over (it may be empty)
    std::u16string path;
};

// Parses the whole line as the system gives it. Only the space separates.
CommandLineRequest parseCommandLine(std::u16string_view line);
