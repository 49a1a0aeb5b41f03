#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "src/window/skin/skin_bitmap.h"

// An owner-drawn push button of the window: one image when up, another while pressed, and its
// caption written over the image. Its size is its normal image's size.
class SkinButton {
public:
    // Room for a caption far wider than a button; a longer one is cut, and would not show anyway.
    static constexpr size_t kCaptionCapacity = 64;

    // Loads both images, keeps a copy of `caption` (null or empty for a button that shows only
    // its image) and moves control `controlId` of `window` to x, y at the normal image's size
    // (0 x 0 when that image is missing). Always returns 1.
    int Set(HWND window, int x, int y, int controlId, int normalId, int pressedId,
            const wchar_t* caption);

    // Paints the button into `dc` (the DC of its WM_DRAWITEM): the pressed image while the item
    // state has ODS_SELECTED, else the normal one, and the caption centred on it in `font`, one
    // pixel further right and down while pressed, as if the plate were pushed in. The DC's
    // font, colours and background mode are as they were afterwards.
    void Draw(HDC dc, UINT itemState, HFONT font) const;

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    void DrawCaption(HDC dc, int shift, HFONT font) const;

    SkinBitmap normal_;
    SkinBitmap pressed_;
    wchar_t caption_[kCaptionCapacity] = {};
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
