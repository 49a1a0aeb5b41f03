/*
 * Hosts the launcher's dialog with a procedure that hands set-up, painting and owner-drawn buttons
 * to the skin functions, and keeps a file-level flag that records any request to erase the
 * background. The constructor creates, shows and paints the window before returning. Validate
 * clears both the update region and the flag, and PendingErase reads them back through an empty
 * paint. Small helpers read a pixel, name a colour and count the characters a font has no glyph
 * for.
 */
#include "src/window/skin/tests/skin_test_window.h"

#include <cstdio>

#include "src/core/codes/resource_ids.h"
#include "src/window/skin/skin.h"

namespace {

// Shared by every window of this procedure and cleared only by Validate.
bool gEraseRequested = false;

INT_PTR CALLBACK TestDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            BuildSkin(window);
            // As the launcher does: with the template's font missing, the dialog would come out
            // narrower than the skin (a Japanese system's font) and paint only part of it.
            FitWindowToSkin(window);
            return TRUE;
        case WM_ERASEBKGND:
            // Recorded so that PendingErase can report it.
            gEraseRequested = true;
            return FALSE;
        case WM_PAINT:
            PaintSkin(window);
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The control's id comes in wParam; whatever DrawSkinButton returns is the dialog's
            // answer.
            return DrawSkinButton(static_cast<int>(wParam), item->hDC, item->itemState);
        }
    }
    return FALSE;
}

}  // namespace

SkinTestWindow::SkinTestWindow() {
    window_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_LAUNCHER),
                                 nullptr, TestDialogProc, 0);
    // If creation fails, window_ stays null: Get() returns null and the destructor does nothing.
    if (window_ == nullptr) return;
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    // Handling the waiting messages here means the first paint is done before a test reads any
    // pixels.
    Pump();
}

SkinTestWindow::~SkinTestWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void SkinTestWindow::Pump() const {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void SkinTestWindow::Validate() const {
    ValidateRect(window_, nullptr);
    gEraseRequested = false;
}

SkinTestWindow::UpdateRegion SkinTestWindow::PendingUpdate() const {
    UpdateRegion update;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // An error counts as an empty update region.
    const int kind = GetUpdateRgn(window_, region, FALSE);
    update.empty = kind == NULLREGION || kind == ERROR;
    update.oneRectangle = kind == SIMPLEREGION;
    GetRgnBox(region, &update.box);
    DeleteObject(region);
    return update;
}

bool SkinTestWindow::PendingErase() const {
    // BeginPaint sends WM_ERASEBKGND only when an invalidation asked for erasing.
    PAINTSTRUCT paint;
    // The empty paint also validates the update region, so a second call right after reports only
    // the flag.
    BeginPaint(window_, &paint);
    EndPaint(window_, &paint);
    // Either sign counts: the handler saw an erase request, or BeginPaint reports that the
    // background still needs erasing.
    return gEraseRequested || paint.fErase;
}

COLORREF PixelAt(HDC dc, int x, int y) { return GetPixel(dc, x, y); }

std::string ColourText(COLORREF colour) {
    char text[32];
    std::snprintf(text, sizeof text, "RGB(%u, %u, %u)", GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
    return text;
}

int MissingGlyphs(HDC dc, const std::wstring& text) {
    // Holds one 16-bit glyph index per character; with GGI_MARK_NONEXISTING_GLYPHS a missing glyph
    // comes back as 0xFFFF.
    std::wstring indices(text.size(), L'\0');
    if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()),
                         reinterpret_cast<WORD*>(indices.data()),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return static_cast<int>(text.size());
    int missing = 0;
    for (const wchar_t index : indices) missing += index == 0xFFFF;
    return missing;
}
