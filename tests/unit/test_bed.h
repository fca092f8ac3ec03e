// What the unit tests need to know of the machine they run on.
#pragma once

#include <cstdlib>

// True under CI (the CI variable is set and not empty). There every check must run: what a
// test needs of the machine (a peer tool, a processor feature) is a failure when missing,
// where a developer's machine may skip it.
inline bool runningUnderCi() {
    const char* value = std::getenv("CI");
    return value != nullptr && *value != '\0';
}
