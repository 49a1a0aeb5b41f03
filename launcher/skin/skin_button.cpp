#include "launcher/skin/skin_button.h"

int SkinButton::Set(HWND window, int x, int y, int controlId, int normalId, int pressedId) {
    normal_.Load(normalId);
    pressed_.Load(pressedId);
    // A missing image leaves a button of no size rather than one showing the template's grey.
    const bool haveNormal = normal_.Dc() != nullptr;
    width_ = haveNormal ? normal_.Width() : 0;
    height_ = haveNormal ? normal_.Height() : 0;
    x_ = x;
    y_ = y;
    MoveWindow(GetDlgItem(window, controlId), x_, y_, width_, height_, TRUE);
    return 1;
}

void SkinButton::Draw(HDC dc, UINT itemState) const {
    const SkinBitmap& image = (itemState & ODS_SELECTED) != 0 ? pressed_ : normal_;
    if (image.Dc() == nullptr) return;
    BitBlt(dc, 0, 0, width_, height_, image.Dc(), 0, 0, SRCCOPY);
}
