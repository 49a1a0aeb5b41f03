#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Stands in for the launcher window in task tests: a message-only window that records every
// WM_LAUNCHER_NOTIFY post in order. The text of a code-11 post is taken when it arrives, as the
// launcher window takes it: the recorder owns the copy that the post carries. Create it on the
// test's thread and hand Window() to the task; the posts are collected while that thread waits
// in WaitFor...
class NotificationRecorder {
public:
    struct Notification {
        uint32_t code;
        uint32_t value;    // 0 for code 11, whose address means nothing once copied
        std::string text;  // code 11 only: the text as it was on arrival
        bool operator==(const Notification&) const = default;
    };

    NotificationRecorder();
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    HWND Window() const { return window_; }

    // Handles this thread's messages until a final code (3, 4, 5, 6, 7, 8, 32, 48, 64, 80, 96,
    // 4096, 65536) has arrived or `milliseconds` have passed. Returns whether one arrived.
    bool WaitForFinal(DWORD milliseconds);
    // The same, until `count` posts with `code` have arrived.
    bool WaitForCode(uint32_t code, DWORD milliseconds, size_t count = 1);
    // Handles this thread's messages for `milliseconds`: to see that nothing more comes.
    void Pump(DWORD milliseconds);

    const std::vector<Notification>& Notifications() const { return received_; }
    std::vector<uint32_t> Codes() const;
    size_t CountOf(uint32_t code) const;
    void Clear() { received_.clear(); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    template <typename Done>
    bool PumpUntil(DWORD milliseconds, Done done);

    HWND window_ = nullptr;
    std::vector<Notification> received_;
};
