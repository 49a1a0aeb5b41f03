/*
 * Builds the process-wide launcher skin from the program's bitmap resources and the message
 * catalogue, and serves the window's paint and owner-draw messages from it. BuildSkin must run
 * first: it loads the background, creates the canvas at the background's size, places the four
 * buttons from the kButtons table, and lays out the progress bar and the two status lines.
 * PaintSkin restores only the invalid part of the canvas before redrawing the lines and the bar,
 * then copies the canvas to the screen. DrawSkinButton finds a button by its control id in the
 * same table.
 */
#include "src/window/skin/skin.h"

#include "src/core/codes/resource_ids.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/font_face.h"
#include "src/messages/message_catalog.h"

LauncherSkin gSkin;

namespace {

// The symbol buttons' caption: no message, so the catalogue hands out the empty text.
constexpr uint32_t kNoCaption = UINT32_MAX;

// Where everything sits, in pixels of the window's client area.
struct ButtonPlace {
    // A pointer to member picks which SkinButton of gSkin an entry places, so one loop serves all
    // buttons.
    SkinButton LauncherSkin::*button;
    int x, y;
    int controlId;
    int normalId, pressedId;
    uint32_t captionIndex;
};

// The table serves both placement and WM_DRAWITEM lookup; DrawSkinButton stops at the first entry
// with a matching control id.
constexpr ButtonPlace kButtons[] = {
    {&LauncherSkin::okButton, 206, 187, IDC_OK_BUTTON, IDB_OK_BUTTON, IDB_OK_BUTTON_PRESSED,
     catalogue::kOkCaption},
    {&LauncherSkin::cancelButton, 301, 187, IDC_CANCEL_BUTTON, IDB_CANCEL_BUTTON,
     IDB_CANCEL_BUTTON_PRESSED, catalogue::kCancelCaption},
    {&LauncherSkin::minimizeButton, 348, 8, IDC_MINIMIZE_BUTTON, IDB_MINIMIZE_BUTTON,
     IDB_MINIMIZE_BUTTON_PRESSED, kNoCaption},
    {&LauncherSkin::closeButton, 372, 8, IDC_CLOSE_BUTTON, IDB_CLOSE_BUTTON,
     IDB_CLOSE_BUTTON_PRESSED, kNoCaption},
};

// BeginPaint/EndPaint as one scope.
class PaintScope {
public:
    // BeginPaint fills paint_ with the invalid rectangle that Area() returns; the destructor's
    // EndPaint pairs with it even on an early return.
    explicit PaintScope(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return dc_; }
    const RECT& Area() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_ = {};
    HDC dc_ = nullptr;
};

}  // namespace

void BuildSkin(HWND window) {
    // The load result is not checked: on failure the background has no DC and a 0 x 0 size, so the
    // canvas is created at that size and FitWindowToSkin leaves the window as it is.
    gSkin.background.Load(IDB_BACKGROUND);
    const MessageCatalog& catalog = MessageCatalog::Instance();
    gSkin.canvas.Create(window, gSkin.background.Width(), gSkin.background.Height(),
                        UsableFontFace(catalog.WideFontName()).c_str(), catalog.FontSize());
    for (const ButtonPlace& place : kButtons)
        (gSkin.*place.button)
            .Set(window, place.x, place.y, place.controlId, place.normalId, place.pressedId,
                 catalog.WideText(place.captionIndex));
    gSkin.progressBar.Set(14, 159, 373, 17, IDB_PROGRESS_TRACK, IDB_PROGRESS_LEFT_CAP,
                          IDB_PROGRESS_END_CAP, IDB_PROGRESS_FILL);
    gSkin.statusLine1.Set(16, 98, 368, 12);
    gSkin.statusLine2.Set(16, 118, 368, 12);
}

void FitWindowToSkin(HWND window) {
    const int32_t width = gSkin.background.Width();
    const int32_t height = gSkin.background.Height();
    // Without a background there is no size to fit, and the template's size stays.
    if (width <= 0 || height <= 0) return;
    RECT frame = {};
    GetWindowRect(window, &frame);
    // Each side loses half the size difference, so the centre stays: a frame from 100 to 444 (344
    // wide) fitted to a width of 400 starts at 100 + (344 - 400) / 2 = 72.
    MoveWindow(window, frame.left + (frame.right - frame.left - width) / 2,
               frame.top + (frame.bottom - frame.top - height) / 2, width, height, TRUE);
}

void PaintSkin(HWND window) {
    const PaintScope paint(window);
    const HDC canvas = gSkin.canvas.Dc();
    const RECT& area = paint.Area();
    // The canvas keeps earlier paints; only the invalid part gets its background back, and every
    // change of a line or the bar has invalidated its own rectangle.
    if (gSkin.background.Dc() != nullptr)
        BitBlt(canvas, area.left, area.top, area.right - area.left, area.bottom - area.top,
               gSkin.background.Dc(), area.left, area.top, SRCCOPY);
    // The text lines and then the bar are drawn over the restored background, so the bar is
    // painted last.
    gSkin.statusLine1.Draw(canvas);
    gSkin.statusLine2.Draw(canvas);
    gSkin.progressBar.Draw(canvas);
    // The whole canvas is copied, but the paint DC only draws inside the update region, so only
    // the invalid part reaches the screen.
    BitBlt(paint.Dc(), 0, 0, gSkin.background.Width(), gSkin.background.Height(), canvas, 0, 0,
           SRCCOPY);
}

bool DrawSkinButton(int controlId, HDC dc, UINT itemState) {
    for (const ButtonPlace& place : kButtons) {
        // Entries for other controls are skipped; a caller receiving false handles the control
        // itself.
        if (place.controlId != controlId) continue;
        (gSkin.*place.button).Draw(dc, itemState, gSkin.canvas.Font());
        return true;
    }
    return false;
}
