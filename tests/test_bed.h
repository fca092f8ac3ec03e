// What the tests need to know of the machine they run on; the unit tests and the window
// tests both take it from here.
#pragma once

#include <cstdlib>

// True under CI (the CI variable is set and not empty). There every check that needs the test
// bed (a peer tool, a test mount, a seed file) must run: a missing one is a failure there,
// where a developer's machine may skip it. Hardware the processor lacks is no fault anywhere:
// its test says what was not run.
inline bool runningUnderCi() {
    const char* value = std::getenv("CI");
    return value != nullptr && *value != '\0';
}
