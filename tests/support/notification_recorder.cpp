/*
 * Records launcher notifications for tests through a message-only window whose procedure appends
 * each WM_LAUNCHER_NOTIFY post to received_. The constructor stores the object pointer in the
 * window's user data so the static WindowProc can reach it. Posts are handled only while the
 * owning thread runs PumpUntil, which the WaitFor methods and Pump wrap with different stop
 * conditions.
 */
#include "tests/support/notification_recorder.h"

#include <algorithm>
#include <memory>

#include "src/core/codes/launcher_notify.h"
#include "src/protocol/posted_text.h"

namespace {

constexpr char kClassName[] = "VexNotificationRecorder";

void RegisterRecorderClass(WNDPROC procedure) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExA(&windowClass);  // fails harmlessly when a previous recorder registered it
}

}  // namespace

NotificationRecorder::NotificationRecorder() {
    RegisterRecorderClass(&NotificationRecorder::WindowProc);
    window_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    // Until this runs, WindowProc finds no object and drops the post.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

NotificationRecorder::~NotificationRecorder() {
    if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK NotificationRecorder::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message != WM_LAUNCHER_NOTIFY) return DefWindowProcA(window, message, wParam, lParam);
    auto* self =
        reinterpret_cast<NotificationRecorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return 0;
    // wParam is the code and lParam its value; for a text post, lParam is instead what
    // TakePostedText redeems.
    Notification notification{static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), {}};
    if (notification.code == kNotifyText) {
        notification.value = 0;
        // The posted copy is freed when the unique_ptr leaves scope, after its text is copied into
        // the string; a null result leaves the text empty.
        const std::unique_ptr<char[]> text = TakePostedText(static_cast<uintptr_t>(lParam));
        if (text != nullptr) notification.text = text.get();
    }
    self->received_.push_back(std::move(notification));
    return 0;
}

template <typename Done>
bool NotificationRecorder::PumpUntil(DWORD milliseconds, Done done) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        // Every queued message is handled before the check, so a post already waiting ends the
        // wait without sleeping.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // Sleeps until new input arrives or the deadline passes; the time left never exceeds
        // milliseconds, so it fits a DWORD. With milliseconds 0, the queue is handled once and the
        // result returned.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
}

bool NotificationRecorder::WaitForFinal(DWORD milliseconds) {
    // Looks at every post since the last Clear, so a final code from an earlier wait still counts.
    return PumpUntil(milliseconds, [this] {
        return std::any_of(received_.begin(), received_.end(),
                           [](const Notification& n) { return IsFinalNotifyCode(n.code); });
    });
}

bool NotificationRecorder::WaitForCode(uint32_t code, DWORD milliseconds, size_t count) {
    return PumpUntil(milliseconds, [this, code, count] { return CountOf(code) >= count; });
}

void NotificationRecorder::Pump(DWORD milliseconds) {
    // The condition is never met, so this always runs the full time.
    PumpUntil(milliseconds, [] { return false; });
}

std::vector<uint32_t> NotificationRecorder::Codes() const {
    std::vector<uint32_t> codes;
    for (const Notification& n : received_) codes.push_back(n.code);
    return codes;
}

size_t NotificationRecorder::CountOf(uint32_t code) const {
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [code](const Notification& n) { return n.code == code; }));
}
