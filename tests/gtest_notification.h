// Forced into every GoogleTest translation unit of the Windows builds. GoogleTest's own
// Notification is built on std::mutex and std::condition_variable, which the win32-thread
// cross compilers' library lacks; this one is a manual-reset event. GTEST_HAS_NOTIFICATION_
// tells GoogleTest to take it.
#pragma once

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
