// The clock of the hand-off and of the job's own figures (engine/job_clock_win.cpp).
#pragma once

#include <windows.h>

// The performance counter's ticks per second (asked once) and its reading now.
LONGLONG counterFrequency();
LONGLONG counterNow();
