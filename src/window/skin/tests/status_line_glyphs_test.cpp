// The shipped catalogue's Japanese texts on a status line, in this program's code page: built
// into a program run with the Japanese code page (932) and into one run with the Western one
// (1252). Both must draw the same glyphs: the texts are UTF-16 from the file and the face one that
// has them, whatever the code page. Each leaves its rendering in
// artifacts/status-line-<code page>.bmp, and ctest compares the two files after both ran.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "src/messages/message_catalog.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/tests/bitmap_file.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "tests/support/test_paths.h"

namespace {

// Line 1 with its shadow's extra pixel.
constexpr RECT kLine1 = {16, 98, 385, 111};

class StatusLineGlyphsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
    }
    void SetUp() override {
        ASSERT_NE(window_.Get(), nullptr);
        gSkin.statusLine1.SetVisible(window_.Get(), 1);
    }

    // What the window shows of line 1 holding `text`.
    std::vector<COLORREF> Shown(const wchar_t* text) {
        gSkin.statusLine1.SetText(window_.Get(), text);
        InvalidateRect(window_.Get(), nullptr, FALSE);
        UpdateWindow(window_.Get());
        return PixelsOf(gSkin.canvas.Dc(), kLine1);
    }

    SkinTestWindow window_;
};

TEST_F(StatusLineGlyphsTest, CatalogueTextsShowTheirJapaneseGlyphsInEveryCodePage) {
    const struct {
        uint32_t index;
        const wchar_t* text;  // MSG_(index + 1) of lcmsg.utf8.txt
    } cases[] = {
        {6, L"ゲームのバージョンをチェックしています。"},
        {13, L"しばらくお待ちください。"},
        {16, L"リソースファイルを生成しています。"},
    };
    const HDC canvas = gSkin.canvas.Dc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const wchar_t* catalogued = MessageCatalog::Instance().WideText(c.index);
        ASSERT_EQ(std::wstring(catalogued), c.text);
        EXPECT_EQ(MissingGlyphs(canvas, c.text), 0) << "some would show as empty boxes";
        const std::vector<COLORREF> shown = Shown(catalogued);
        // What an 8-bit text showed on a system without the Japanese code page.
        const std::wstring questionMarks(std::wcslen(c.text), L'?');
        EXPECT_NE(shown, Shown(questionMarks.c_str()));
        SIZE extent = {};
        GetTextExtentPoint32W(canvas, c.text, static_cast<int>(std::wcslen(c.text)), &extent);
        SIZE marks = {};
        GetTextExtentPoint32W(canvas, questionMarks.c_str(),
                              static_cast<int>(questionMarks.size()), &marks);
        EXPECT_GT(extent.cx, marks.cx) << "full-width glyphs are wider than the question marks";
    }

    const std::vector<COLORREF> first = Shown(MessageCatalog::Instance().WideText(6));
    std::filesystem::create_directories(BuildPath("artifacts"));
    EXPECT_TRUE(WriteBitmapFile(
        BuildPath("artifacts/status-line-" + std::to_string(GetACP()) + ".bmp"),
        kLine1.right - kLine1.left, kLine1.bottom - kLine1.top, first));
}

}  // namespace
