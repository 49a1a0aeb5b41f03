#include "src/window/skin/skin_text_line.h"

#include <cwchar>

#include "src/window/skin/skin.h"

namespace {

constexpr COLORREF kShadowColour = RGB(0, 0, 0);
constexpr COLORREF kTextColour = RGB(253, 247, 237);

// A cut text ends in two full stops, drawn where its characters reached the line's width less
// this margin.
constexpr int kCutMargin = 4;
constexpr wchar_t kCutMark[] = L"..";

// The end of the character that starts at `text`: a surrogate pair is one character, and half
// of one would draw as a box.
const wchar_t* NextCharacter(const wchar_t* text) {
    if (IS_HIGH_SURROGATE(text[0]) && IS_LOW_SURROGATE(text[1])) return text + 2;
    return text + 1;
}

// The length of the longest prefix of whole characters of `text` within `capacity` units.
size_t WholeCharactersWithin(const wchar_t* text, size_t capacity) {
    const wchar_t* end = text;
    while (*end != L'\0') {
        const wchar_t* next = NextCharacter(end);
        if (static_cast<size_t>(next - text) > capacity) break;
        end = next;
    }
    return static_cast<size_t>(end - text);
}

int MeasuredWidth(HDC dc, const wchar_t* text, size_t length) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size);
    return size.cx;
}

// The length of the longest prefix of whole characters narrower than `limit` pixels. The caller
// knows the whole text reaches the limit.
size_t PrefixNarrowerThan(HDC dc, const wchar_t* text, int limit) {
    const wchar_t* end = text;
    while (*end != L'\0') {
        const wchar_t* next = NextCharacter(end);
        if (MeasuredWidth(dc, text, static_cast<size_t>(next - text)) >= limit) break;
        end = next;
    }
    return static_cast<size_t>(end - text);
}

}  // namespace

int SkinTextLine::Set(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    rectangle_ = RECT{x_, y_, x_ + width_ + 1, y_ + height_ + 1};
    return 1;
}

void SkinTextLine::SetText(HWND window, const wchar_t* text) {
    if (text == nullptr) return;
    size_t length = WholeCharactersWithin(text, kTextCapacity - 1);
    std::wmemmove(text_, text, length);
    text_[length] = L'\0';
    const HDC canvas = gSkin.canvas.Dc();
    if (MeasuredWidth(canvas, text_, length) > width_) {
        length = PrefixNarrowerThan(canvas, text_, width_ - kCutMargin);
        std::wmemcpy(text_ + length, kCutMark, sizeof kCutMark / sizeof kCutMark[0]);
    }
    if (visible_) Invalidate(window);
}

void SkinTextLine::SetVisible(HWND window, int visible) {
    visible_ = visible;
    Invalidate(window);
}

void SkinTextLine::Draw(HDC dc) const {
    if (!visible_) return;
    const int length = static_cast<int>(std::wcslen(text_));
    SetTextColor(dc, kShadowColour);
    TextOutW(dc, x_ + 1, y_ + 1, text_, length);
    SetTextColor(dc, kTextColour);
    TextOutW(dc, x_, y_, text_, length);
}

void SkinTextLine::Invalidate(HWND window) const {
    InvalidateRect(window, &rectangle_, FALSE);
}
