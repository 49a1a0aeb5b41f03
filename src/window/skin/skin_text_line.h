#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// One line of status text on the canvas, light on a black shadow, in the canvas's font. Texts
// are UTF-16, so that the catalogue's Japanese shows on a system of any language (what arrives
// in the ANSI code page is converted by the window first), and are cut to fit.
class SkinTextLine {
public:
    // Room for 1,023 UTF-16 units of text and the terminator, and for the ".." that a cut adds.
    static constexpr size_t kTextCapacity = 1024;
    static constexpr size_t kTextBufferSize = kTextCapacity + 4;

    // Places the line; the rectangle reaches one pixel further right and down, for the shadow.
    // Always returns 1.
    int Set(int x, int y, int width, int height);

    // Stores `text` (null changes nothing), cut to the line's width as measured with the canvas
    // font, and redraws the line when it is shown. A text wider than the line keeps the longest
    // prefix of whole characters (a surrogate pair is one) narrower than the width less 4
    // pixels, followed by "..".
    void SetText(HWND window, const wchar_t* text);

    // Shows or hides the line and always redraws its rectangle; a hidden line keeps its text.
    void SetVisible(HWND window, int visible);

    void Draw(HDC dc) const;

    const wchar_t* Text() const { return text_; }
    int Visible() const { return visible_; }
    const RECT& Rectangle() const { return rectangle_; }

private:
    void Invalidate(HWND window) const;

    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    RECT rectangle_ = {};
    int visible_ = 0;
    wchar_t text_[kTextBufferSize] = {};
};
