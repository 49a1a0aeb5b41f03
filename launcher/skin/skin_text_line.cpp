#include "launcher/skin/skin_text_line.h"

#include <cstring>

#include "launcher/skin/skin.h"

namespace {

constexpr COLORREF kShadowColour = RGB(0, 0, 0);
constexpr COLORREF kTextColour = RGB(253, 247, 237);

// A cut text ends in two full stops, drawn where its characters reached the line's width less
// this margin.
constexpr int kCutMargin = 4;
constexpr char kCutMark[] = "..";

// Work buffer for cutting texts; only the window thread cuts texts.
char gCutBuffer[SkinTextLine::kTextBufferSize];

// Copies at most capacity - 1 bytes of `source` and a terminator, never splitting a double-byte
// character.
void CopyWholeCharacters(char* target, const char* source, size_t capacity) {
    const char* end = source;
    while (*end != '\0') {
        const char* next = CharNextA(end);
        if (static_cast<size_t>(next - source) > capacity - 1) break;
        end = next;
    }
    const size_t length = static_cast<size_t>(end - source);
    std::memmove(target, source, length);
    target[length] = '\0';
}

int MeasuredWidth(HDC dc, const char* text, size_t length) {
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(length), &size);
    return size.cx;
}

// Leaves in `text` the longest prefix of whole characters narrower than `limit` pixels,
// followed by "..". The caller knows the whole text reaches the limit.
void CutToWidth(HDC dc, char* text, int limit) {
    char* position = text;
    while (*position != '\0') {
        position = CharNextA(position);
        if (MeasuredWidth(dc, text, static_cast<size_t>(position - text)) >= limit) {
            position = CharPrevA(text, position);
            std::memcpy(position, kCutMark, sizeof kCutMark);
            return;
        }
    }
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

void SkinTextLine::SetText(HWND window, const char* text) {
    if (text == nullptr) return;
    CopyWholeCharacters(text_, text, kTextCapacity);
    const HDC canvas = gSkin.canvas.Dc();
    if (MeasuredWidth(canvas, text_, std::strlen(text_)) > width_) {
        CopyWholeCharacters(gCutBuffer, text_, kTextCapacity);
        CutToWidth(canvas, gCutBuffer, width_ - kCutMargin);
        CopyWholeCharacters(text_, gCutBuffer, sizeof text_);
    }
    if (visible_) Invalidate(window);
}

void SkinTextLine::SetVisible(HWND window, int visible) {
    visible_ = visible;
    Invalidate(window);
}

void SkinTextLine::Draw(HDC dc) const {
    if (!visible_) return;
    const int length = static_cast<int>(std::strlen(text_));
    SetTextColor(dc, kShadowColour);
    TextOutA(dc, x_ + 1, y_ + 1, text_, length);
    SetTextColor(dc, kTextColour);
    TextOutA(dc, x_, y_, text_, length);
}

void SkinTextLine::Invalidate(HWND window) const {
    InvalidateRect(window, &rectangle_, FALSE);
}
