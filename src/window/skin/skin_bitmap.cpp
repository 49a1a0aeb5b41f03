/*
 * Loads one bitmap resource as a DIB section, selects it into its own memory DC and keeps its size
 * for copying.
 */
#include "src/window/skin/skin_bitmap.h"

int SkinBitmap::Load(int resourceId) {
    const HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId),
                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    // A missing resource returns 0 before any member is touched.
    if (image == nullptr) return 0;
    const HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        DeleteObject(image);
        return 0;
    }
    bitmap_ = static_cast<HBITMAP>(image);
    memoryDc_ = dc;
    BITMAP info = {};
    // GetObjectA fills in the bitmap's width and height, which Width() and Height() report.
    GetObjectA(bitmap_, sizeof info, &info);
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    // The DC's original bitmap is kept so Release can select it back before deleting the loaded
    // bitmap.
    previousBitmap_ = SelectObject(memoryDc_, bitmap_);
    return 1;
}

void SkinBitmap::Release() {
    // Selecting the original bitmap back first lets the loaded one be deleted while it is no
    // longer selected.
    if (memoryDc_ != nullptr && previousBitmap_ != nullptr) SelectObject(memoryDc_, previousBitmap_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memoryDc_ != nullptr) DeleteDC(memoryDc_);
    bitmap_ = nullptr;
    previousBitmap_ = nullptr;
    memoryDc_ = nullptr;
}

void SkinBitmap::CopyTo(HDC target, int x, int y) const {
    if (memoryDc_ == nullptr) return;
    BitBlt(target, x, y, width_, height_, memoryDc_, 0, 0, SRCCOPY);
}
