/*
 * Converts ANSI code-page text to UTF-16: a first call measures the length with its terminator, a
 * second fills a buffer of that size.
 */
#include "src/messages/wide_text.h"

#include <windows.h>

std::wstring WideFromAnsi(const char* text) {
    if (text == nullptr || text[0] == '\0') return std::wstring();
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // 0 means the conversion failed and 1 counts only the terminator, so both give an empty
    // string.
    if (needed <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
    wide.resize(static_cast<size_t>(needed - 1));  // without the terminator the call counted
    return wide;
}
