// The OK and Cancel buttons write the catalogue's captions on their blank plates in the window's
// font. This program runs with Wine's default code page, which has no Japanese: the shipped
// Japanese captions show only if they go from the catalogue's UTF-16 text to the screen without
// passing through the code page. Pixels are read back from the controls on the virtual display.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/core/codes/resource_ids.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

constexpr COLORREF kCaptionColour = RGB(255, 226, 140);
constexpr COLORREF kShadowColour = RGB(0, 0, 0);
// A face of the test prefix (fonts-ipafont-gothic) that has the Japanese glyphs. Which face the
// window falls back to when the catalogue names a missing one is no concern of these tests.
constexpr wchar_t kJapaneseFace[] = L"IPAGothic";

struct ButtonCase {
    const char* name;
    int controlId;
    int normalId;
    int pressedId;
};

const ButtonCase kCaptionButtons[] = {
    {"OK", IDC_OK_BUTTON, IDB_OK_BUTTON, IDB_OK_BUTTON_PRESSED},
    {"Cancel", IDC_CANCEL_BUTTON, IDB_CANCEL_BUTTON, IDB_CANCEL_BUTTON_PRESSED},
};
const ButtonCase kSymbolButtons[] = {
    {"minimize", IDC_MINIMIZE_BUTTON, IDB_MINIMIZE_BUTTON, IDB_MINIMIZE_BUTTON_PRESSED},
    {"close", IDC_CLOSE_BUTTON, IDB_CLOSE_BUTTON, IDB_CLOSE_BUTTON_PRESSED},
};

// The shipped catalogue's caption for `button`.
std::wstring ShippedCaption(const ButtonCase& button) {
    MessageCatalog shipped;
    shipped.Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
    return shipped.WideText(button.controlId == IDC_OK_BUTTON ? catalogue::kOkCaption
                                                               : catalogue::kCancelCaption);
}

// A UTF-16LE catalogue in the Japanese face: messages 1 to 58 as placeholders, then `captions`
// as MSG_59, MSG_60, ... (none: the list ends before the captions).
std::string WideCatalogue(const std::vector<std::wstring>& captions) {
    std::wstring text = L"\xFEFF[FONT]\r\nNAME = " + std::wstring(kJapaneseFace) +
                        L"\r\nSIZE = 12\r\n[MESSAGE]\r\n";
    int number = 1;
    for (; number <= static_cast<int>(catalogue::kOkCaption); ++number)
        text += L"MSG_" + std::to_wstring(number) + L" = \"x\"\r\n";
    for (const std::wstring& caption : captions)
        text += L"MSG_" + std::to_wstring(number++) + L" = \"" + caption + L"\"\r\n";
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Pixels of a DC's area, row by row from the top, as 0x00BBGGRR.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

// A 32-bit top-down DIB section selected into its own memory DC.
class MemorySurface {
public:
    MemorySurface(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
    }
    ~MemorySurface() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    HDC Dc() const { return dc_; }
    Pixels Read() const {
        GdiFlush();
        Pixels pixels{width_, height_, {}};
        const auto* bgra = static_cast<const uint8_t*>(bits_);
        for (int i = 0; i < width_ * height_; ++i)
            pixels.colours.push_back(RGB(bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]));
        return pixels;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
};

Pixels ReadDc(HDC source, int width, int height) {
    const MemorySurface copy(width, height);
    BitBlt(copy.Dc(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    return copy.Read();
}

// The button as WM_DRAWITEM paints it onto the control, held down or not.
Pixels DrawnButton(const SkinTestWindow& window, const ButtonCase& button, bool held) {
    const HWND control = GetDlgItem(window.Get(), button.controlId);
    SendMessageA(control, BM_SETSTATE, held ? TRUE : FALSE, 0);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    window.Pump();
    RECT size;
    GetClientRect(control, &size);
    const HDC dc = GetDC(control);
    Pixels pixels = ReadDc(dc, size.right, size.bottom);
    ReleaseDC(control, dc);
    return pixels;
}

int DifferingPixels(const Pixels& a, const Pixels& b) {
    if (a.colours.size() != b.colours.size()) return -1;
    int differing = 0;
    for (size_t i = 0; i < a.colours.size(); ++i) differing += a.colours[i] != b.colours[i];
    return differing;
}

Pixels Image(int resourceId) {
    SkinBitmap image;
    image.Load(resourceId);
    return ReadDc(image.Dc(), image.Width(), image.Height());
}

// The pixels of exactly `colour` that the plate itself does not have there: fully covered
// pixels of text drawn in that colour. Smoothed edges blend with what lies under them and are
// left out, so that the mask does not depend on the plate.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<bool> set;
    bool At(int x, int y) const { return set[static_cast<size_t>(y) * width + x]; }
    int Count() const { return static_cast<int>(std::count(set.begin(), set.end(), true)); }
    RECT Box() const {
        RECT box = {width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y))
                    box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                           std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
        return box;
    }
    std::string Picture() const {
        std::string picture = "\n";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) picture += At(x, y) ? '#' : '.';
            picture += '\n';
        }
        return picture;
    }
};

Mask InkOf(const Pixels& drawn, const Pixels& plate, COLORREF colour) {
    Mask mask{drawn.width, drawn.height, {}};
    for (size_t i = 0; i < drawn.colours.size(); ++i)
        mask.set.push_back(drawn.colours[i] == colour &&
                           (i >= plate.colours.size() || plate.colours[i] != colour));
    return mask;
}

// Builds the window on a catalogue file with `content`.
class CaptionTest : public ::testing::Test {
protected:
    void Open(const std::string& content) {
        WriteFileBytes(folder_ / "lcmsg.gli", content);
        MessageCatalog::Instance().Load((folder_ / "lcmsg.gli").string().c_str());
        window_ = std::make_unique<SkinTestWindow>();
        ASSERT_NE(window_->Get(), nullptr);
    }

    void OpenWithShippedCaptions() {
        const std::wstring ok = ShippedCaption(kCaptionButtons[0]);
        const std::wstring cancel = ShippedCaption(kCaptionButtons[1]);
        // Japanese text, so that a trip through the code page would show as question marks.
        for (const std::wstring& caption : {ok, cancel}) {
            ASSERT_FALSE(caption.empty());
            ASSERT_TRUE(std::any_of(caption.begin(), caption.end(),
                                    [](wchar_t c) { return c >= 0x3000; }));
        }
        Open(WideCatalogue({ok, cancel}));
    }

    ScratchFolder folder_;
    std::unique_ptr<SkinTestWindow> window_;
};

// The caption as GDI writes it with the window's font at 10, 10 of a black surface: what the
// button must show, found in its pixels by shape.
struct Reference {
    Mask ink;
    SIZE extent = {};
};

Reference ReferenceOf(const std::wstring& caption) {
    const HFONT font = gSkin.canvas.Font();
    MemorySurface measure(1, 1);
    SelectObject(measure.Dc(), font);
    SIZE extent = {};
    GetTextExtentPoint32W(measure.Dc(), caption.c_str(), static_cast<int>(caption.size()),
                          &extent);
    MemorySurface surface(extent.cx + 20, extent.cy + 20);
    SelectObject(surface.Dc(), font);
    SetBkMode(surface.Dc(), TRANSPARENT);
    SetTextColor(surface.Dc(), RGB(255, 255, 255));
    TextOutW(surface.Dc(), 10, 10, caption.c_str(), static_cast<int>(caption.size()));
    const Pixels drawn = surface.Read();
    return {InkOf(drawn, Pixels{}, RGB(255, 255, 255)), extent};
}

TEST_F(CaptionTest, CaptionsAreWrittenInTheWindowFontCentredOnThePlates) {
    OpenWithShippedCaptions();
    const HFONT font = gSkin.canvas.Font();
    ASSERT_NE(font, nullptr);
    for (const ButtonCase& button : kCaptionButtons) {
        SCOPED_TRACE(button.name);
        const std::wstring caption = ShippedCaption(button);
        // The face has every glyph of the caption: the reference is writing, not empty boxes.
        MemorySurface probe(1, 1);
        SelectObject(probe.Dc(), font);
        std::vector<WORD> glyphs(caption.size());
        ASSERT_EQ(GetGlyphIndicesW(probe.Dc(), caption.c_str(), static_cast<int>(caption.size()),
                                   glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS),
                  static_cast<DWORD>(caption.size()));
        for (const WORD glyph : glyphs) ASSERT_NE(glyph, 0xFFFF);

        const Pixels plate = Image(button.normalId);
        const Pixels drawn = DrawnButton(*window_, button, false);
        const Mask ink = InkOf(drawn, plate, kCaptionColour);
        const Reference reference = ReferenceOf(caption);
        ASSERT_GT(reference.ink.Count(), 20);
        ASSERT_GT(ink.Count(), 0) << "no caption on the plate";

        // Same shape: the reference's ink, moved to where the caption's ink begins, covers it
        // pixel for pixel.
        const RECT box = ink.Box();
        const RECT referenceBox = reference.ink.Box();
        const int dx = box.left - referenceBox.left;
        const int dy = box.top - referenceBox.top;
        int differing = 0;
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x) {
                const int rx = x - dx;
                const int ry = y - dy;
                const bool expected = rx >= 0 && ry >= 0 && rx < reference.ink.width &&
                                      ry < reference.ink.height && reference.ink.At(rx, ry);
                differing += ink.At(x, y) != expected;
            }
        EXPECT_EQ(differing, 0) << "drawn:" << ink.Picture() << "expected:"
                                << reference.ink.Picture();

        // The text's cell (the reference's at 10, 10) sits in the middle of the plate.
        const int left = 10 + dx;
        const int top = 10 + dy;
        EXPECT_LE(std::abs(2 * left + reference.extent.cx - plate.width), 2) << left;
        EXPECT_LE(std::abs(2 * top + reference.extent.cy - plate.height), 2) << top;

        // Over its black shadow: the same drawing one pixel right and down, so every pixel
        // that is wholly shadow has a pixel wholly of the caption up and left of it.
        const Mask shadow = InkOf(drawn, plate, kShadowColour);
        EXPECT_GT(shadow.Count(), 10);
        int strayShadow = 0;
        for (int y = 0; y < shadow.height; ++y)
            for (int x = 0; x < shadow.width; ++x)
                strayShadow += shadow.At(x, y) && !(x > 0 && y > 0 && ink.At(x - 1, y - 1));
        EXPECT_EQ(strayShadow, 0) << "caption:" << ink.Picture() << "shadow:" << shadow.Picture();
    }
}

// Held down, the caption and its shadow move one pixel right and down with nothing else changed;
// released, they are back.
TEST_F(CaptionTest, APressedCaptionIsTheSameDrawingOnePixelRightAndDown) {
    OpenWithShippedCaptions();
    for (const ButtonCase& button : kCaptionButtons) {
        SCOPED_TRACE(button.name);
        const Pixels normalPlate = Image(button.normalId);
        const Pixels pressedPlate = Image(button.pressedId);
        const Pixels up = DrawnButton(*window_, button, false);
        const Pixels down = DrawnButton(*window_, button, true);
        const Pixels upAgain = DrawnButton(*window_, button, false);
        EXPECT_EQ(DifferingPixels(upAgain, up), 0);
        for (const COLORREF colour : {kCaptionColour, kShadowColour}) {
            SCOPED_TRACE(ColourText(colour));
            const Mask upInk = InkOf(up, normalPlate, colour);
            const Mask downInk = InkOf(down, pressedPlate, colour);
            ASSERT_GT(upInk.Count(), 10);
            EXPECT_EQ(downInk.Count(), upInk.Count());
            int differing = 0;
            for (int y = 0; y < up.height; ++y)
                for (int x = 0; x < up.width; ++x) {
                    const bool moved = x > 0 && y > 0 && upInk.At(x - 1, y - 1);
                    differing += downInk.At(x, y) != moved;
                }
            EXPECT_EQ(differing, 0) << "up:" << upInk.Picture() << "down:" << downInk.Picture();
        }
    }
}

// Without a caption a button shows its pictures untouched, held or not; the symbol buttons never
// take one.
TEST_F(CaptionTest, ButtonsWithoutACaptionShowTheirPicturesOnly) {
    struct Case {
        const char* name;
        std::vector<std::wstring> captions;
        bool captionButtonsBare;
    } const cases[] = {
        {"the list ends before the captions", {}, true},
        {"empty captions", {L"", L""}, true},
        {"with captions", {L"\x78BA\x8A8D", L"\x53D6\x6D88\x3057"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(WideCatalogue(c.captions));
        std::vector<ButtonCase> bare(std::begin(kSymbolButtons), std::end(kSymbolButtons));
        if (c.captionButtonsBare) bare.insert(bare.end(), std::begin(kCaptionButtons),
                                              std::end(kCaptionButtons));
        for (const ButtonCase& button : bare) {
            SCOPED_TRACE(button.name);
            EXPECT_EQ(DifferingPixels(DrawnButton(*window_, button, false), Image(button.normalId)),
                      0);
            EXPECT_EQ(DifferingPixels(DrawnButton(*window_, button, true), Image(button.pressedId)),
                      0);
        }
        window_.reset();
    }
}

// The item DC is the control's: the caption's font, colours and mode do not stay in it.
TEST_F(CaptionTest, DrawingACaptionLeavesTheDcAsItWas) {
    OpenWithShippedCaptions();
    MemorySurface surface(gSkin.okButton.Width(), gSkin.okButton.Height());
    const HDC dc = surface.Dc();
    const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    for (const UINT state : {0u, static_cast<UINT>(ODS_SELECTED)}) {
        SCOPED_TRACE(state);
        gSkin.okButton.Draw(dc, state, gSkin.canvas.Font());
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
        EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
        EXPECT_EQ(GetBkMode(dc), OPAQUE);
    }
    // It did write the caption: the (pressed) plate is not bare.
    EXPECT_GT(InkOf(surface.Read(), Image(IDB_OK_BUTTON_PRESSED), kCaptionColour).Count(), 10);
}

}  // namespace
