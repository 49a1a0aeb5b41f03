#pragma once

#include <windows.h>

#include <cstdint>

#include "launcher/skin/skin_bitmap.h"

// An owner-drawn push button of the window: one image when up, another while pressed. Its size
// is its normal image's size.
class SkinButton {
public:
    // Loads both images and moves control `controlId` of `window` to x, y at the normal image's
    // size (0 x 0 when that image is missing). Always returns 1.
    int Set(HWND window, int x, int y, int controlId, int normalId, int pressedId);

    // Paints the button into `dc` (the DC of its WM_DRAWITEM): the pressed image while the item
    // state has ODS_SELECTED, else the normal one.
    void Draw(HDC dc, UINT itemState) const;

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    SkinBitmap normal_;
    SkinBitmap pressed_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
