/*
 * Carries a text from any thread to the window as its own heap copy. The poster frees the copy
 * only when PostMessageA fails; otherwise the receiver owns it through TakePostedText, whose array
 * unique_ptr frees it with delete[].
 */
#include "src/protocol/posted_text.h"

#include <cstring>

#include "src/core/codes/launcher_notify.h"

char* CopyPostedText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

void PostLauncherText(HWND window, const char* text) {
    char* copy = CopyPostedText(text);
    if (!PostMessageA(window, WM_LAUNCHER_NOTIFY, static_cast<WPARAM>(kNotifyText),
                      reinterpret_cast<LPARAM>(copy)))
        delete[] copy;
}

std::unique_ptr<char[]> TakePostedText(uintptr_t value) {
    return std::unique_ptr<char[]>(reinterpret_cast<char*>(value));
}
