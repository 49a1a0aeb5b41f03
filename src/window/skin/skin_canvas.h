#pragma once

#include <windows.h>

// The off-screen surface on which every paint of the window is composed before one copy to the
// screen. It carries the window's text font (the status lines and the buttons' captions draw in
// it) and draws text without a background.
class SkinCanvas {
public:
    SkinCanvas() = default;
    ~SkinCanvas() { Destroy(); }
    SkinCanvas(const SkinCanvas&) = delete;
    SkinCanvas& operator=(const SkinCanvas&) = delete;

    // Makes a width x height surface compatible with `window` and selects a font of face
    // `fontName`, `fontSize` pixels high. The caller names an installed face (UsableFontFace):
    // for a missing one the font mapper would choose by the system's language, not the text's.
    // A single GDI call that fails leaves a surface that draws nothing; the window still works.
    // Always returns 1.
    int Create(HWND window, int width, int height, const wchar_t* fontName, int fontSize);

    HDC Dc() const { return memoryDc_; }
    // The window's one text font (null when it could not be made): the button captions are
    // written in it too, so that the whole window speaks in one face.
    HFONT Font() const { return font_; }

private:
    void Destroy();

    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    HDC memoryDc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
};
