// Forced into every GoogleTest translation unit of the Windows builds. GoogleTest's own
// Notification is built on std::mutex and std::condition_variable, which the win32-thread
// cross compilers' library lacks; this one is a manual-reset event. GTEST_HAS_NOTIFICATION_
// tells GoogleTest to take it.
#pragma once

// Forced first into every test file, this include decides the shape of <windows.h> for all
// of them: without the min and max macros, which break std::min and std::max, and without
// the rarely used parts, as the program itself includes it (app/app_state.h).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing
