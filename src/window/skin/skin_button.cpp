#include "src/window/skin/skin_button.h"

#include <cwchar>

namespace {

// The gold of the window's symbols (close, minimize) on the blue plates, over a black copy one
// pixel right and down, as the status lines have it: the plates' lower half is dark.
constexpr COLORREF kCaptionColour = RGB(255, 226, 140);
constexpr COLORREF kShadowColour = RGB(0, 0, 0);
// A caption is one line; "&" is a character of the text, not a mnemonic mark.
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// The item DC of WM_DRAWITEM belongs to the control: whatever the caption selects or sets in it
// is given back before the control uses it again.
class SavedDcState {
public:
    explicit SavedDcState(HDC dc) : dc_(dc), state_(SaveDC(dc)) {}
    ~SavedDcState() {
        if (state_ != 0) RestoreDC(dc_, state_);
    }
    SavedDcState(const SavedDcState&) = delete;
    SavedDcState& operator=(const SavedDcState&) = delete;

private:
    HDC dc_;
    int state_;
};

}  // namespace

int SkinButton::Set(HWND window, int x, int y, int controlId, int normalId, int pressedId,
                    const wchar_t* caption) {
    normal_.Load(normalId);
    pressed_.Load(pressedId);
    // A missing image leaves a button of no size rather than one showing the template's grey.
    const bool haveNormal = normal_.Dc() != nullptr;
    width_ = haveNormal ? normal_.Width() : 0;
    height_ = haveNormal ? normal_.Height() : 0;
    x_ = x;
    y_ = y;
    caption_[0] = L'\0';
    if (caption != nullptr) {
        std::wcsncpy(caption_, caption, kCaptionCapacity - 1);
        caption_[kCaptionCapacity - 1] = L'\0';
    }
    MoveWindow(GetDlgItem(window, controlId), x_, y_, width_, height_, TRUE);
    return 1;
}

void SkinButton::Draw(HDC dc, UINT itemState, HFONT font) const {
    const bool pressed = (itemState & ODS_SELECTED) != 0;
    const SkinBitmap& image = pressed ? pressed_ : normal_;
    if (image.Dc() == nullptr) return;
    BitBlt(dc, 0, 0, width_, height_, image.Dc(), 0, 0, SRCCOPY);
    if (caption_[0] != L'\0') DrawCaption(dc, pressed ? 1 : 0, font);
}

// Wide calls throughout: the catalogue's texts are UTF-16, and a Japanese caption on a system
// with another code page must not pass through it.
void SkinButton::DrawCaption(HDC dc, int shift, HFONT font) const {
    const SavedDcState saved(dc);
    if (font != nullptr) SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT place = {shift + 1, shift + 1, width_ + shift + 1, height_ + shift + 1};
    SetTextColor(dc, kShadowColour);
    DrawTextW(dc, caption_, -1, &place, kCaptionFormat);
    OffsetRect(&place, -1, -1);
    SetTextColor(dc, kCaptionColour);
    DrawTextW(dc, caption_, -1, &place, kCaptionFormat);
}
