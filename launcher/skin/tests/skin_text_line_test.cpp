// Status texts cut to their line, measured with the real canvas font (the catalogue's default,
// Arial at 12 pixels) under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/skin/skin.h"
#include "launcher/skin/tests/skin_test_window.h"
#include "launcher/skin/tests/text_cut_check.h"

namespace {

class TextLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window_.Get(), nullptr);
        dc_ = gSkin.canvas.Dc();
        ASSERT_GT(TextWidth(dc_, "Checking"), 20);  // the canvas font measures
    }

    // Line 1's place with another width, holding `text`.
    std::string Shown(const std::string& text, int width) {
        SkinTextLine line;
        line.Set(16, 98, width, 12);
        line.SetText(window_.Get(), text.c_str());
        return line.Text();
    }

    SkinTestWindow window_;
    HDC dc_ = nullptr;
};

TEST_F(TextLineTest, TextsThatFitAreKeptAndWiderOnesAreCutAfterTheLastWholeFit) {
    const std::string text = "Checking the game version. Please wait a moment.";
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
        const std::string shown = Shown(text, c.width);
        if (c.kept)
            EXPECT_EQ(shown, text);
        else
            EXPECT_EQ(CheckCut(dc_, text, shown, c.width), "");
    }
}

TEST_F(TextLineTest, AFirstCharacterThatReachesTheLimitLeavesOnlyTheFullStops) {
    EXPECT_EQ(Shown("Wide", 6), "..");
    EXPECT_EQ(Shown("W", 2), "..");
}

// What happens beyond the line's 1,023 bytes: the text is kept to its capacity and still cut
// cleanly, without running past the buffers.
TEST_F(TextLineTest, OverlongTextsAreCutWithinTheLinesCapacity) {
    for (const size_t length : {1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'i');
        const std::string kept = Shown(text, 100000);
        EXPECT_EQ(kept, text.substr(0, 1023));
        const std::string shown = Shown(text, 368);
        EXPECT_EQ(CheckCut(dc_, text, shown, 368), "");
    }
    // A full-length text that only its very last character pushes over: the ".." lands at the
    // end of the 1,023 bytes and the result is 1,024 bytes long.
    const std::string text = std::string(1022, 'i') + "W";
    const int width = TextWidth(dc_, text) - 1;
    const std::string shown = Shown(text, width);
    EXPECT_EQ(shown, std::string(1022, 'i') + "..");
    EXPECT_EQ(CheckCut(dc_, text, shown, width), "");
}

}  // namespace
