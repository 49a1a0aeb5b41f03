#include "src/window/skin/skin_progress_bar.h"

namespace {

// The end cap's black pixels let the track show through around its rounded end.
constexpr COLORREF kEndCapTransparent = RGB(0, 0, 0);

}  // namespace

int SkinProgressBar::Set(int x, int y, int width, int height, int trackId, int leftCapId,
                         int endCapId, int fillId) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    track_.Load(trackId);
    leftCap_.Load(leftCapId);
    endCap_.Load(endCapId);
    fill_.Load(fillId);
    fillSpan_ = static_cast<float>(width_ - endCap_.Width() - leftCap_.Width());
    rectangle_ = RECT{x_, y_, x_ + width_, y_ + height_};
    return 1;
}

void SkinProgressBar::Reset(HWND window) {
    fillWidth_ = 0;
    fraction_ = 0.0f;
    if (visible_) Invalidate(window);
}

void SkinProgressBar::SetFraction(HWND window, float fraction) {
    // Written so that NaN, which fails every comparison, lands on 0.
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    else if (fraction > 1.0f)
        fraction = 1.0f;
    fraction_ = fraction;
    fillWidth_ = static_cast<int32_t>(fraction_ * fillSpan_);
    if (visible_) Invalidate(window);
}

void SkinProgressBar::SetVisible(HWND window, int visible) {
    visible_ = visible;
    Invalidate(window);
}

void SkinProgressBar::Draw(HDC dc) const {
    if (!visible_) return;
    track_.CopyTo(dc, x_, y_);
    leftCap_.CopyTo(dc, x_, y_);
    if (fillWidth_ > 0 && fill_.Dc() != nullptr)
        StretchBlt(dc, x_ + leftCap_.Width(), y_, fillWidth_, height_, fill_.Dc(), 0, 0,
                   fill_.Width(), fill_.Height(), SRCCOPY);
    if (endCap_.Dc() != nullptr)
        TransparentBlt(dc, x_ + leftCap_.Width() + fillWidth_, y_, endCap_.Width(),
                       endCap_.Height(), endCap_.Dc(), 0, 0, endCap_.Width(), endCap_.Height(),
                       kEndCapTransparent);
}

void SkinProgressBar::Invalidate(HWND window) const {
    // Without erasing: the paint restores the background under the bar from the skin itself.
    InvalidateRect(window, &rectangle_, FALSE);
}
