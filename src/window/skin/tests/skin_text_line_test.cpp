// Status texts cut to their line, measured with the real canvas font under Wine: the catalogue's
// default face, and the Japanese face that stands in for the shipped catalogue's "MS Gothic".
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "src/messages/message_catalog.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "src/window/skin/tests/text_cut_check.h"
#include "tests/support/test_paths.h"

namespace {

class TextLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window_.Get(), nullptr);
        dc_ = gSkin.canvas.Dc();
        ASSERT_GT(TextWidth(dc_, L"Checking"), 20);  // the canvas font measures
    }

    // Line 1's place with another width, holding `text`.
    std::wstring Shown(const std::wstring& text, int width) {
        SkinTextLine line;
        line.Set(16, 98, width, 12);
        line.SetText(window_.Get(), text.c_str());
        return line.Text();
    }

    SkinTestWindow window_;
    HDC dc_ = nullptr;
};

TEST_F(TextLineTest, TextsThatFitAreKeptAndWiderOnesAreCutAfterTheLastWholeFit) {
    const std::wstring text = L"Checking the game version. Please wait a moment.";
    const int exact = TextWidth(dc_, text);
    struct Case {
        const char* name;
        int width;
        bool kept;
    } const cases[] = {
        {"wider line", exact + 40, true},
        {"exactly as wide", exact, true},
        {"one pixel narrower", exact - 1, false},
        {"about half", exact / 2, false},
        {"the launcher's line", 368, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring shown = Shown(text, c.width);
        if (c.kept)
            EXPECT_EQ(shown, text);
        else
            EXPECT_EQ(CheckCut(dc_, text, shown, c.width), "");
    }
}

TEST_F(TextLineTest, AFirstCharacterThatReachesTheLimitLeavesOnlyTheFullStops) {
    EXPECT_EQ(Shown(L"Wide", 6), L"..");
    EXPECT_EQ(Shown(L"W", 2), L"..");
}

// What happens beyond the line's 1,023 units: the text is kept to its capacity and still cut
// cleanly, without running past the buffers.
TEST_F(TextLineTest, OverlongTextsAreCutWithinTheLinesCapacity) {
    for (const size_t length : {1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        const std::wstring text(length, L'i');
        const std::wstring kept = Shown(text, 100000);
        EXPECT_EQ(kept, text.substr(0, 1023));
        const std::wstring shown = Shown(text, 368);
        EXPECT_EQ(CheckCut(dc_, text, shown, 368), "");
    }
    // A full-length text that only its very last character pushes over: the ".." lands at the
    // end of the 1,023 units and the result is 1,024 units long.
    const std::wstring text = std::wstring(1022, L'i') + L"W";
    const int width = TextWidth(dc_, text) - 1;
    const std::wstring shown = Shown(text, width);
    EXPECT_EQ(shown, std::wstring(1022, L'i') + L"..");
    EXPECT_EQ(CheckCut(dc_, text, shown, width), "");
    // The capacity never keeps half of a surrogate pair either.
    const std::wstring pairs = std::wstring(1022, L'i') + L"\U00020BB7";
    EXPECT_EQ(Shown(pairs, 100000), std::wstring(1022, L'i'));
}

// The shipped catalogue names "MS Gothic"; the line measures in the face that stands in for it,
// whose kana and kanji are all one em wide.
class JapaneseTextLineTest : public TextLineTest {
protected:
    static void SetUpTestSuite() {
        MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
    }
};

TEST_F(JapaneseTextLineTest, WideTextsAreCutBetweenWholeCharacters) {
    const std::wstring kana = L"ゲームのバージョンをチェックしています";
    const int em = TextWidth(dc_, L"ゲ");
    ASSERT_GT(em, 6);
    for (const wchar_t c : kana) ASSERT_EQ(TextWidth(dc_, std::wstring(1, c)), em) << int(c);
    ASSERT_EQ(TextWidth(dc_, kana), em * static_cast<int>(kana.size()));

    // 𠮷 (U+20BB7) is one character in two UTF-16 units.
    const std::wstring pairs = L"ab\U00020BB7\U00020BB7cd";
    const int beforePair = TextWidth(dc_, L"ab");
    const int withPair = TextWidth(dc_, L"ab\U00020BB7");
    ASSERT_GT(withPair, beforePair);

    struct Case {
        const char* name;
        std::wstring text;
        int width;
        std::wstring shown;
    } const cases[] = {
        {"fits exactly", kana, em * static_cast<int>(kana.size()), kana},
        {"one pixel too wide", kana, em * static_cast<int>(kana.size()) - 1,
         kana.substr(0, kana.size() - 1) + L".."},
        // Limit 5 em: four characters are narrower, the fifth reaches it.
        {"all double-width", kana, 5 * em + 4, kana.substr(0, 4) + L".."},
        {"limit one pixel past four characters", kana, 4 * em + 5, kana.substr(0, 4) + L".."},
        {"nothing narrower than the limit", kana, em + 4, L".."},
        // The pair reaches the limit: both of its halves go, never one.
        {"surrogate pair at the cut", pairs, withPair + 4, L"ab.."},
        {"surrogate pair just fits", pairs, withPair + 5, L"ab\U00020BB7.."},
        {"surrogate pairs kept whole", pairs, TextWidth(dc_, pairs), pairs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring shown = Shown(c.text, c.width);
        EXPECT_EQ(shown, c.shown);
        if (shown != c.text) {
            EXPECT_EQ(CheckCut(dc_, c.text, shown, c.width), "");
        }
    }
}

}  // namespace
