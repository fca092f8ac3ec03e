// The job benchmark's message figures: the round trip of a message sent to the main dialog
// from another thread, idle and during a job, and what one block's hand-off and one progress
// step cost beside the hashing.
#include "bench/job_bench.h"

#include <commctrl.h>

#include <cstdio>

#include "ui/ui.h"

namespace jobbench {

namespace {

constexpr DWORD kPingTimeoutMs = 10000;

struct PingState {
    HWND target = nullptr;
    UINT message = WM_NULL;   // PBM_SETPOS sends positions 1 to 1000 in turn
    std::atomic<bool> stop{false};
    std::vector<double> milliseconds;
    int timeouts = 0;
};

// Sends the message to the target over and over, about once a millisecond, and records
// each round trip.
DWORD WINAPI pingThreadMain(LPVOID argument) {
    auto* state = static_cast<PingState*>(argument);
    for (WPARAM round = 0; !state->stop; ++round) {
        const WPARAM wParam = state->message == PBM_SETPOS ? 1 + round % 1000 : 0;
        const LARGE_INTEGER start = now();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(state->target, state->message, wParam, 0, SMTO_NORMAL, kPingTimeoutMs, &answer))
            ++state->timeouts;
        state->milliseconds.push_back(secondsSince(start) * 1000.0);
        Sleep(1);
    }
    return 0;
}

// Stops the pinger and closes it. Its last message is answered by this thread, so this
// thread pumps while it ends.
void endPinger(PingState* state, HANDLE pinger) {
    state->stop = true;
    while (MsgWaitForMultipleObjectsEx(1, &pinger, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
        pumpPending();
    CloseHandle(pinger);
}

// Median round trip in microseconds of message sent from another thread to target for about
// a second, while this thread pumps with no job running.
double idleRoundTripMicros(HWND target, UINT message) {
    PingState idle;
    idle.target = target;
    idle.message = message;
    HANDLE pinger = CreateThread(nullptr, 0, pingThreadMain, &idle, 0, nullptr);
    if (!pinger) return 0;
    const LARGE_INTEGER start = now();
    while (secondsSince(start) < 1.0) {
        pumpPending();
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    endPinger(&idle, pinger);
    return percentile(idle.milliseconds, 0.5) * 1000.0;
}

}  // namespace

void printHandoffCosts(uint64_t size) {
    const std::vector<double> handoffs = measureEventHandoffs(5000);
    const double send = idleRoundTripMicros(g_app.mainWindow, WM_NULL);
    // The progress bar as a job shows it: visible in place of the status line.
    setBusyControls(&g_app, true);
    pumpPending();
    const double progress = idleRoundTripMicros(g_app.progressBar, PBM_SETPOS);
    setBusyControls(&g_app, false);
    SendMessageW(g_app.progressBar, PBM_SETPOS, 0, 0);
    pumpPending();
    const double handoff = percentile(handoffs, 0.5);
    const double blocks = double(size) / double(readBlockSize);
    std::printf("\nCosts of one hand-off (medians)\n");
    std::printf("  SetEvent to a waiting thread until its InterlockedIncrement: %.1f us "
                "(x %.0f blocks = %.3f s per pass of this file)\n",
                handoff, blocks, handoff * blocks / 1e6);
    std::printf("  WM_NULL by SendMessageW from another thread to the idle window thread: %.1f us\n", send);
    std::printf("  PBM_SETPOS the same way to the shown progress bar: %.1f us "
                "(x 1000 progress steps = %.3f s per job)\n",
                progress, progress * 1000.0 / 1e6);
    std::printf("@handoff_us %.1f\n@send_us %.1f\n@setpos_us %.1f\n", handoff, send, progress);
}

bool measureResponsiveness(const std::wstring& path, const DigestTexts& reference) {
    PingState ping;
    ping.target = g_app.mainWindow;
    HANDLE pinger = CreateThread(nullptr, 0, pingThreadMain, &ping, 0, nullptr);
    JobOutcome job;
    if (pinger) {
        job = runJob(path, kAllDigests);
        endPinger(&ping, pinger);
    }
    const bool ok = jobMatches(job, kAllDigests, reference);
    if (!ok) std::printf("FAULT: the job with messages sent to it gave wrong results\n");
    std::printf("\nResponsiveness during a job (all three digests): WM_NULL to the main dialog by SendMessageTimeout\n");
    std::printf("  round trips %zu, time-outs %d, median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                ping.milliseconds.size(), ping.timeouts, percentile(ping.milliseconds, 0.5),
                percentile(ping.milliseconds, 0.99), percentile(ping.milliseconds, 1.0));
    std::printf("@ping_p99_ms %.3f\n@ping_max_ms %.3f\n", percentile(ping.milliseconds, 0.99),
                percentile(ping.milliseconds, 1.0));
    return ok;
}

}  // namespace jobbench
