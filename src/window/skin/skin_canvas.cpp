#include "src/window/skin/skin_canvas.h"

#include "src/core/base/handles_win32.h"

int SkinCanvas::Create(HWND window, int width, int height, const wchar_t* fontName,
                       int fontSize) {
    Destroy();
    const WindowDc windowDc(window);
    bitmap_ = CreateCompatibleBitmap(windowDc.Get(), width, height);
    memoryDc_ = CreateCompatibleDC(windowDc.Get());
    if (memoryDc_ == nullptr) return 1;
    if (bitmap_ != nullptr) previousBitmap_ = SelectObject(memoryDc_, bitmap_);
    // Stroke precision and draft quality: the status text is small and redrawn often; the
    // charset is left to the face so that the catalogue's language decides it.
    font_ = CreateFontW(fontSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH,
                        fontName);
    if (font_ != nullptr) previousFont_ = SelectObject(memoryDc_, font_);
    SetBkMode(memoryDc_, TRANSPARENT);
    return 1;
}

void SkinCanvas::Destroy() {
    if (memoryDc_ != nullptr) {
        if (previousFont_ != nullptr) SelectObject(memoryDc_, previousFont_);
        if (previousBitmap_ != nullptr) SelectObject(memoryDc_, previousBitmap_);
    }
    if (font_ != nullptr) DeleteObject(font_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memoryDc_ != nullptr) DeleteDC(memoryDc_);
    bitmap_ = nullptr;
    previousBitmap_ = nullptr;
    memoryDc_ = nullptr;
    font_ = nullptr;
    previousFont_ = nullptr;
}
