// Status texts that arrive in the Japanese ANSI code page (932), as the tasks post file names:
// the window's conversion to UTF-16 keeps the double-byte characters whole, including those whose
// second byte looks like a "\\" or an ASCII letter, and the line cuts between characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "src/messages/wide_text.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "src/window/skin/tests/text_cut_check.h"

namespace {

// "Ver 2.1 ゲームのバージョンをチェックしています。ソフト表示を確認" in Shift-JIS; ソ and 表 end
// in the byte 0x5C.
const std::string kText = "Ver 2.1 \x83Q\x81[\x83\x80\x82\xcc\x83o\x81[\x83W\x83\x87\x83\x93\x82\xf0\x83`\x83" "F\x83" "b\x83N\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81" "B\x83\x5c\x83t\x83g\x95\x5c\x8e\xa6\x82\xf0\x8am\x94" "F";

TEST(JapaneseTextLineTest, DoubleByteTextsAreCutBetweenCharacters) {
    ASSERT_EQ(GetACP(), 932u);
    const SkinTestWindow window;
    ASSERT_NE(window.Get(), nullptr);
    const std::wstring text = WideFromAnsi(kText.c_str());
    ASSERT_EQ(text, L"Ver 2.1 ゲームのバージョンをチェックしています。ソフト表示を確認");
    const HDC dc = gSkin.canvas.Dc();
    const int full = TextWidth(dc, text);
    ASSERT_GT(full, 100);
    int cuts = 0;
    for (int width = 2; width <= full + 2; ++width) {
        SCOPED_TRACE(width);
        SkinTextLine line;
        line.Set(16, 98, width, 12);
        line.SetText(window.Get(), text.c_str());
        const std::wstring shown = line.Text();
        if (width >= full) {
            EXPECT_EQ(shown, text);
            continue;
        }
        ++cuts;
        EXPECT_EQ(CheckCut(dc, text, shown, width), "");
    }
    EXPECT_GT(cuts, 100);
}

}  // namespace
