// The skin's widgets on the launcher's real dialog and bitmaps, under Wine on the virtual display:
// what the progress bar and the status lines hold, what they invalidate, and the pixels that the
// paint puts on the canvas.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <cstring>
#include <limits>
#include <string>

#include "src/core/codes/resource_ids.h"
#include "src/messages/font_face.h"
#include "src/messages/message_catalog.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr RECT kBarRectangle = {14, 159, 387, 176};
constexpr RECT kLine1Rectangle = {16, 98, 385, 111};
constexpr COLORREF kTextColour = RGB(253, 247, 237);
constexpr COLORREF kShadowColour = RGB(0, 0, 0);

std::string RectText(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(window_.Get(), nullptr) << GetLastError(); }

    // Repaints the whole window now, through the skin's paint.
    void Repaint() {
        InvalidateRect(window_.Get(), nullptr, FALSE);
        UpdateWindow(window_.Get());
    }

    SkinTestWindow window_;
};

TEST_F(SkinTest, SetFractionClampsAndTruncatesTheFillWidth) {
    const float zero = 0.0f;
    struct Case {
        const char* name;
        float fraction;
        int fillWidth;
        float stored;
    } const cases[] = {
        {"half", 0.5f, 178, 0.5f},
        {"whole", 1.0f, 356, 1.0f},
        {"above one", 1.7f, 356, 1.0f},
        {"below zero", -0.2f, 0, 0.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
        {"five over a total of zero", 5.0f / zero, 356, 1.0f},
        {"a third, truncated", 1.0f / 3.0f, 118, 1.0f / 3.0f},
    };
    SkinProgressBar& bar = gSkin.progressBar;
    ASSERT_EQ(bar.FillSpan(), 356.0f);  // 373 less the caps of 10 and 7
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.SetFraction(window_.Get(), c.fraction);
        EXPECT_EQ(bar.FillWidth(), c.fillWidth);
        EXPECT_EQ(bar.Fraction(), c.stored);
    }
}

// Every change invalidates exactly its element's rectangle, never with erasing, and only when
// the element is shown (showing or hiding always does).
TEST_F(SkinTest, ChangesInvalidateOnlyTheirOwnRectangleWithoutErasing) {
    const HWND w = window_.Get();
    SkinProgressBar& bar = gSkin.progressBar;
    SkinTextLine& line = gSkin.statusLine1;
    ASSERT_FALSE(bar.Visible());  // both start hidden
    ASSERT_FALSE(line.Visible());
    struct Case {
        const char* name;
        void (*act)(HWND, SkinProgressBar&, SkinTextLine&);
        bool invalidates;
        RECT rectangle;
    } const cases[] = {
        {"fraction of a hidden bar",
         [](HWND w, SkinProgressBar& b, SkinTextLine&) { b.SetFraction(w, 0.5f); }, false, {}},
        {"reset of a hidden bar", [](HWND w, SkinProgressBar& b, SkinTextLine&) { b.Reset(w); },
         false, {}},
        {"showing the bar", [](HWND w, SkinProgressBar& b, SkinTextLine&) { b.SetVisible(w, 1); },
         true, kBarRectangle},
        {"fraction of a shown bar",
         [](HWND w, SkinProgressBar& b, SkinTextLine&) { b.SetFraction(w, 0.25f); }, true,
         kBarRectangle},
        {"reset of a shown bar", [](HWND w, SkinProgressBar& b, SkinTextLine&) { b.Reset(w); },
         true, kBarRectangle},
        {"text of a hidden line",
         [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetText(w, L"hidden"); }, false, {}},
        {"showing a line", [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetVisible(w, 1); },
         true, kLine1Rectangle},
        {"showing it again", [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetVisible(w, 1); },
         true, kLine1Rectangle},
        {"text of a shown line",
         [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetText(w, L"shown"); }, true,
         kLine1Rectangle},
        {"null text", [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetText(w, nullptr); },
         false, {}},
        {"hiding it", [](HWND w, SkinProgressBar&, SkinTextLine& l) { l.SetVisible(w, 0); }, true,
         kLine1Rectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.Validate();
        c.act(w, bar, line);
        const SkinTestWindow::UpdateRegion update = window_.PendingUpdate();
        EXPECT_EQ(!update.empty, c.invalidates);
        if (c.invalidates) {
            EXPECT_TRUE(update.oneRectangle);
            EXPECT_TRUE(EqualRect(&update.box, &c.rectangle))
                << RectText(update.box) << " instead of " << RectText(c.rectangle);
        }
        EXPECT_FALSE(window_.PendingErase());
    }
    EXPECT_EQ(bar.FillWidth(), 0);
    EXPECT_STREQ(line.Text(), L"shown");  // the null text left it alone; hiding keeps it
}

TEST_F(SkinTest, ButtonsTakeTheirPlacesAtTheSizeOfTheirImages) {
    struct Case {
        int controlId;
        RECT place;
    } const cases[] = {
        {IDC_OK_BUTTON, {206, 187, 293, 213}},
        {IDC_CANCEL_BUTTON, {301, 187, 388, 213}},
        {IDC_MINIMIZE_BUTTON, {348, 8, 369, 29}},
        {IDC_CLOSE_BUTTON, {372, 8, 393, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controlId);
        const HWND button = GetDlgItem(window_.Get(), c.controlId);
        RECT place;
        GetWindowRect(button, &place);
        MapWindowPoints(nullptr, window_.Get(), reinterpret_cast<POINT*>(&place), 2);
        EXPECT_TRUE(EqualRect(&place, &c.place)) << RectText(place);
    }
}

// A held button shows its pressed image; released, its normal one again, as WM_DRAWITEM paints
// them onto the control itself.
TEST_F(SkinTest, APressedButtonShowsItsPressedImage) {
    SkinBitmap normal;
    SkinBitmap pressed;
    ASSERT_TRUE(normal.Load(IDB_CANCEL_BUTTON));
    ASSERT_TRUE(pressed.Load(IDB_CANCEL_BUTTON_PRESSED));
    const HWND button = GetDlgItem(window_.Get(), IDC_CANCEL_BUTTON);

    auto mismatches = [&](const SkinBitmap& image) {
        const HDC dc = GetDC(button);
        int count = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                count += GetPixel(dc, x, y) != GetPixel(image.Dc(), x, y);
        ReleaseDC(button, dc);
        return count;
    };
    int differing = 0;  // the two images must differ visibly for the test to mean anything
    for (int y = 0; y < normal.Height(); ++y)
        for (int x = 0; x < normal.Width(); ++x)
            differing += GetPixel(normal.Dc(), x, y) != GetPixel(pressed.Dc(), x, y);
    ASSERT_GT(differing, normal.Width() * normal.Height() / 4);

    const struct {
        const char* name;
        BOOL held;
        const SkinBitmap& image;
    } steps[] = {{"held", TRUE, pressed}, {"released", FALSE, normal}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        SendMessageA(button, BM_SETSTATE, step.held, 0);
        UpdateWindow(button);
        window_.Pump();
        EXPECT_EQ(mismatches(step.image), 0);
    }
}

// The light text with its black copy one pixel right and one down, over the panel.
TEST_F(SkinTest, StatusTextIsPaintedOverItsShadowOnePixelRightAndDown) {
    SkinBitmap background;
    ASSERT_TRUE(background.Load(IDB_BACKGROUND));
    SkinTextLine& line = gSkin.statusLine1;
    line.SetVisible(window_.Get(), 1);
    line.SetText(window_.Get(), L"WHMIZ| game version");
    Repaint();

    // The font is smoothed, so the copies are found by brightness: light pixels are the text,
    // pixels darker than the panel under them are the shadow. The shadow must be the text moved
    // by one pixel right and down, and by no other offset.
    const HDC canvas = gSkin.canvas.Dc();
    const RECT& r = kLine1Rectangle;
    auto brightness = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    auto light = [&](int x, int y) { return brightness(GetPixel(canvas, x, y)) > 3 * 180; };
    auto dark = [&](int x, int y) {
        return brightness(GetPixel(canvas, x, y)) + 30 < brightness(GetPixel(background.Dc(), x, y));
    };
    int brightest = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            brightest = std::max(brightest, brightness(GetPixel(canvas, x, y)));
    EXPECT_GE(brightest, 253 + 247 + 237 - 6);  // the text's own colour, RGB(253, 247, 237)

    int best = -1;
    POINT bestOffset = {};
    int darkPixels = 0;
    for (int dy = -1; dy <= 2; ++dy) {
        for (int dx = -1; dx <= 2; ++dx) {
            int matches = 0;
            darkPixels = 0;
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    if (!dark(x, y)) continue;
                    ++darkPixels;
                    matches += light(x - dx, y - dy);
                }
            }
            if (matches > best) {
                best = matches;
                bestOffset = {dx, dy};
            }
        }
    }
    EXPECT_GT(darkPixels, 20);
    EXPECT_EQ(bestOffset.x, 1);
    EXPECT_EQ(bestOffset.y, 1);
    EXPECT_GT(best * 2, darkPixels) << "most shadow pixels lie one step after a text pixel";
}

// The fill reaches exactly 178 pixels past the left cap at one half, and the end cap's black
// corners let the track through.
TEST_F(SkinTest, ProgressBarPaintsFillAndEndCapWithItsTransparentCorners) {
    SkinBitmap track;
    SkinBitmap endCap;
    ASSERT_TRUE(track.Load(IDB_PROGRESS_TRACK));
    ASSERT_TRUE(endCap.Load(IDB_PROGRESS_END_CAP));
    ASSERT_EQ(endCap.Width(), 7);
    SkinProgressBar& bar = gSkin.progressBar;
    bar.SetVisible(window_.Get(), 1);
    bar.SetFraction(window_.Get(), 0.5f);
    Repaint();

    const HDC canvas = gSkin.canvas.Dc();
    const int capLeft = 14 + 10 + 178;
    int transparent = 0;
    for (int y = 0; y < endCap.Height(); ++y) {
        for (int x = 0; x < endCap.Width(); ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const COLORREF own = GetPixel(endCap.Dc(), x, y);
            const COLORREF under = GetPixel(track.Dc(), capLeft - 14 + x, y);
            const COLORREF shown = GetPixel(canvas, capLeft + x, 159 + y);
            if (own == RGB(0, 0, 0)) {
                ++transparent;
                ASSERT_NE(under, RGB(0, 0, 0));
                EXPECT_EQ(shown, under) << ColourText(shown);
            } else {
                EXPECT_EQ(shown, own) << ColourText(shown);
            }
        }
    }
    EXPECT_GT(transparent, 10);
    // Right after the cap the bare track shows again.
    for (int y = 0; y < track.Height(); ++y)
        EXPECT_EQ(GetPixel(canvas, capLeft + 7, 159 + y), GetPixel(track.Dc(), capLeft + 7 - 14, y));
}

TEST_F(SkinTest, HiddenElementsLeaveTheBackground) {
    gSkin.statusLine1.SetText(window_.Get(), L"not shown");
    gSkin.progressBar.SetFraction(window_.Get(), 1.0f);
    Repaint();
    SkinBitmap background;
    ASSERT_TRUE(background.Load(IDB_BACKGROUND));
    int differing = 0;
    for (int y = 0; y < background.Height(); y += 3)
        for (int x = 0; x < background.Width(); x += 3)
            differing += GetPixel(gSkin.canvas.Dc(), x, y) != GetPixel(background.Dc(), x, y);
    EXPECT_EQ(differing, 0);
}

struct FontCase {
    const char* name;
    const char* catalogue;   // lcmsg.gli's text; null for no file at all
    const wchar_t* face;     // the face the canvas takes; null: the catalogue's is missing
    LONG height;
    bool drawsJapanese;      // whether the face has the glyphs of the shipped texts
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class CanvasFontTest : public ::testing::TestWithParam<FontCase> {};

// The catalogue's face when the system has it; otherwise one that draws the Japanese texts,
// never a face that would show them as empty boxes. (The test prefix has the DejaVu and IPA
// faces, and neither Arial nor MS Gothic.)
TEST_P(CanvasFontTest, CanvasTakesTheCatalogueFontOrOneWithJapaneseGlyphs) {
    const FontCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = (folder / "lcmsg.gli").string();
    if (c.catalogue != nullptr) WriteFileBytes(path, c.catalogue);
    MessageCatalog::Instance().Load(path.c_str());

    const SkinTestWindow window;
    ASSERT_NE(window.Get(), nullptr);
    ASSERT_EQ(GetCurrentObject(gSkin.canvas.Dc(), OBJ_FONT), gSkin.canvas.Font());
    LOGFONTW font = {};
    ASSERT_NE(GetObjectW(gSkin.canvas.Font(), sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, c.height);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    if (c.face != nullptr) {
        EXPECT_STREQ(font.lfFaceName, c.face);
    }
    EXPECT_TRUE(FontFaceInstalled(font.lfFaceName)) << "the mapper would choose by language";
    // The selected font itself has the glyphs, or lacks them: no font linking stands in.
    const int missing =
        MissingGlyphs(gSkin.canvas.Dc(), L"ゲームのバージョンをチェックしています。");
    EXPECT_EQ(missing == 0, c.drawsJapanese) << missing << " glyphs missing";
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, CanvasFontTest,
    ::testing::Values(
        FontCase{"NoFontEntry", "[MESSAGE]\r\nMSG_1=first\r\n", nullptr, 12, true},  // Arial
        FontCase{"NoFile", nullptr, nullptr, 12, true},
        FontCase{"InstalledFace", "[FONT]\r\nNAME=DejaVu Sans\r\nSIZE=15\r\n", L"DejaVu Sans",
                 15, false},
        FontCase{"MissingFace", "[FONT]\r\nNAME=Vex No Such Face\r\nSIZE=13\r\n", nullptr, 13,
                 true},
        FontCase{"ShippedFace", "[FONT]\r\nNAME=\"MS Gothic\"\r\nSIZE=12\r\n", nullptr, 12,
                 true}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.name; });

}  // namespace
