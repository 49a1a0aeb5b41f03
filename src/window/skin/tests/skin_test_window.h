#pragma once

#include <windows.h>

#include <string>

// The launcher's dialog 101 from this test program's resources, shown on the virtual display
// and skinned the way the launcher does it: BuildSkin and FitWindowToSkin at set-up, PaintSkin on
// WM_PAINT, the skin buttons on WM_DRAWITEM. It also reports whether a paint was asked to erase.
class SkinTestWindow {
public:
    SkinTestWindow();
    ~SkinTestWindow();
    SkinTestWindow(const SkinTestWindow&) = delete;
    SkinTestWindow& operator=(const SkinTestWindow&) = delete;

    HWND Get() const { return window_; }

    // Handles the messages waiting for the window (paints among them).
    void Pump() const;

    // Forgets the update region, so that the next check sees only what a later call invalidates.
    void Validate() const;

    // The invalid part of the client area: its bounding box and whether it is one rectangle.
    struct UpdateRegion {
        bool empty = true;
        bool oneRectangle = false;
        RECT box = {};
    };
    UpdateRegion PendingUpdate() const;

    // Whether anything invalidated since the last Validate() asked for the background to be
    // erased (the dialog paints its background itself, so that would flicker).
    bool PendingErase() const;

private:
    HWND window_ = nullptr;
};

// Colour of pixel x, y of a memory DC's selected bitmap (or any DC) as 0x00BBGGRR.
COLORREF PixelAt(HDC dc, int x, int y);

std::string ColourText(COLORREF colour);

// How many characters of `text` the font selected into `dc` has no glyph for (each would show as
// an empty box).
int MissingGlyphs(HDC dc, const std::wstring& text);
