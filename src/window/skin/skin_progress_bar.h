#pragma once

#include <windows.h>

#include <cstdint>

#include "src/window/skin/skin_bitmap.h"

// The window's bitmap progress bar: a track, a left cap, a fill stretched to the progress and an
// end cap that rides on the fill's end. Drawn onto the canvas during the window's paint.
class SkinProgressBar {
public:
    // Places the bar and loads its four images; the fill can take the track's width less both
    // caps. Always returns 1.
    int Set(int x, int y, int width, int height, int trackId, int leftCapId, int endCapId,
            int fillId);

    // Empties the bar; redraws it when it is shown.
    void Reset(HWND window);

    // Shows `fraction` of the fill span. Anything below 0 or not a number shows nothing,
    // anything above 1 (a total of 0 gives infinity) a full bar.
    void SetFraction(HWND window, float fraction);

    // Shows or hides the bar; always redraws its rectangle.
    void SetVisible(HWND window, int visible);

    void Draw(HDC dc) const;

    float Fraction() const { return fraction_; }
    float FillSpan() const { return fillSpan_; }
    int32_t FillWidth() const { return fillWidth_; }
    int Visible() const { return visible_; }
    const RECT& Rectangle() const { return rectangle_; }

private:
    void Invalidate(HWND window) const;

    SkinBitmap track_;
    SkinBitmap leftCap_;
    SkinBitmap endCap_;
    SkinBitmap fill_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float fraction_ = 0.0f;
    float fillSpan_ = 0.0f;
    int32_t fillWidth_ = 0;
    RECT rectangle_ = {};
    int visible_ = 0;
};
