#include <windows.h>

#include <vector>

#include "src/core/release/name_compare.h"

namespace {

bool IsAscii(const char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// The UTF-16 form of a name of the ANSI code page, as the file system sees it. Names of the
// version document fit the buffer on the stack; longer texts take the heap.
class WideName {
public:
    explicit WideName(const char* text) {
        length_ = MultiByteToWideChar(CP_ACP, 0, text, -1, buffer_, kBuffer);
        if (length_ == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            if (needed > 0) {
                long_.resize(static_cast<size_t>(needed));
                length_ = MultiByteToWideChar(CP_ACP, 0, text, -1, long_.data(), needed);
            }
        }
    }
    bool Valid() const { return length_ > 0; }
    const wchar_t* Text() const { return long_.empty() ? buffer_ : long_.data(); }
    // Without the terminating zero.
    int Length() const { return length_ - 1; }

private:
    static constexpr int kBuffer = 520;
    wchar_t buffer_[kBuffer];
    std::vector<wchar_t> long_;
    int length_ = 0;
};

}  // namespace

bool EqualsIgnoringCase(const char* a, const char* b) {
    // ASCII folds alike in the table and in the system's comparison, and most names are ASCII:
    // they are spared the conversion.
    if (IsAscii(a) && IsAscii(b)) return EqualsIgnoringCase(a, b, CurrentCodePage());
    const WideName wideA(a);
    const WideName wideB(b);
    if (!wideA.Valid() || !wideB.Valid()) return EqualsIgnoringCase(a, b, CurrentCodePage());
    return CompareStringOrdinal(wideA.Text(), wideA.Length(), wideB.Text(), wideB.Length(),
                                TRUE) == CSTR_EQUAL;
}
