#pragma once

#include <windows.h>

#include <cstdint>

// One bitmap resource of the launcher, held as a DIB section selected into its own memory DC for
// the whole run, so that painting only copies and never creates GDI objects.
class SkinBitmap {
public:
    SkinBitmap() = default;
    ~SkinBitmap() { Release(); }
    SkinBitmap(const SkinBitmap&) = delete;
    SkinBitmap& operator=(const SkinBitmap&) = delete;

    // Loads bitmap `resourceId` of the program's own module. 1 on success; 0 when the resource
    // or the DC cannot be had, and the object then stays without a DC. An earlier image is not
    // released: call Release() first when reloading.
    int Load(int resourceId);

    // Gives the bitmap and the DC back. Width and height keep their last values: the window
    // uses them to keep its centre when it swaps the background.
    void Release();

    // Copies the whole image to `target` at x, y. Nothing happens without an image.
    void CopyTo(HDC target, int x, int y) const;

    HDC Dc() const { return memoryDc_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    HDC memoryDc_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
