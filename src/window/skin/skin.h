#pragma once

#include <windows.h>

#include "src/window/skin/skin_bitmap.h"
#include "src/window/skin/skin_button.h"
#include "src/window/skin/skin_canvas.h"
#include "src/window/skin/skin_progress_bar.h"
#include "src/window/skin/skin_text_line.h"

// The launcher window's skin. Process-wide: empty until BuildSkin, released at process exit,
// touched only by the window thread.
struct LauncherSkin {
    SkinBitmap background;  // bitmap 109; the ready state swaps in bitmap 126
    SkinCanvas canvas;
    SkinButton okButton;
    SkinButton cancelButton;
    SkinButton minimizeButton;
    SkinButton closeButton;
    SkinProgressBar progressBar;
    SkinTextLine statusLine1;
    SkinTextLine statusLine2;
};

extern LauncherSkin gSkin;

// Loads the skin and puts its pieces in place. Called once by the window's set-up, after the
// message catalogue is loaded: its font becomes the canvas font, or a face with Japanese glyphs
// when the system lacks it (UsableFontFace), and the OK and Cancel buttons write its captions on
// their plates. A missing bitmap leaves a gap.
void BuildSkin(HWND window);

// Gives the window its background's size, keeping its centre. The dialog template is drawn up
// for bitmap 109's size in the font "굴림"; on a system without that font the substitute's
// metrics make the dialog larger or smaller (344 pixels wide with a Japanese system font, which
// cuts off Cancel), so the set-up fits the window to its picture. Without a background the
// template's size stays.
void FitWindowToSkin(HWND window);

// The window's WM_PAINT: composes the invalid part on the canvas and copies it to the screen.
void PaintSkin(HWND window);

// The skin's part of WM_DRAWITEM: paints control `controlId` if it is one of the skin's
// buttons. Returns whether it was.
bool DrawSkinButton(int controlId, HDC dc, UINT itemState);
