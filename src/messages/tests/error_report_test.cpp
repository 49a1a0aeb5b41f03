// The error dialog, run modally the way the launcher runs it, driven from a second thread through
// the dialog manager as a player would: read what it shows, press keys and buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "src/core/codes/launcher_notify.h"
#include "src/core/codes/resource_ids.h"
#include "src/messages/error_report.h"
#include "src/messages/message_catalog.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

struct Shown {
    bool opened = false;
    std::wstring caption, line1, line2, line3, detail;
    bool survivedEscape = false;
    int missingGlyphs = -1;  // of the first line's text in the font its control draws with
};

// How many characters of `text` the font of `control` has no glyph for: each would show as an
// empty box (the template's "굴림" is missing on most systems, the test prefix included).
int MissingGlyphs(HWND control, const std::wstring& text) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    std::wstring indices(text.size(), L'\0');
    int missing = static_cast<int>(text.size());
    if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()),
                         reinterpret_cast<WORD*>(indices.data()),
                         GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
        missing = 0;
        for (const wchar_t index : indices) missing += index == 0xFFFF;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    return missing;
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

BOOL CALLBACK TakeVisibleDialog(HWND window, LPARAM result) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

HWND FindDialogOf(DWORD threadId) {
    HWND found = nullptr;
    EnumThreadWindows(threadId, TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs ShowErrorReport on this thread; a helper thread waits for the dialog, records what it
// shows, tries Esc (which must not close it), then presses Close.
Shown ShowAndClose(uint32_t category, uint32_t value) {
    Shown shown;
    const DWORD dialogThread = GetCurrentThreadId();
    std::atomic<bool> returned{false};
    std::thread player([&] {
        HWND dialog = nullptr;
        // The dialog may wait for the session's desktop to start: seconds under load.
        for (int i = 0; i < 1200 && dialog == nullptr && !returned; ++i) {
            Sleep(25);
            dialog = FindDialogOf(dialogThread);
        }
        if (dialog == nullptr) return;
        shown.opened = true;
        wchar_t caption[64] = {};
        GetWindowTextW(dialog, caption, 64);
        shown.caption = caption;
        shown.line1 = ItemText(dialog, IDC_ERROR_LINE1);
        shown.line2 = ItemText(dialog, IDC_ERROR_LINE2);
        shown.line3 = ItemText(dialog, IDC_ERROR_LINE3);
        shown.detail = ItemText(dialog, IDC_ERROR_DETAIL);
        shown.missingGlyphs = MissingGlyphs(GetDlgItem(dialog, IDC_ERROR_LINE1), shown.line1);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // what Esc and the close box send
        Sleep(100);
        shown.survivedEscape = IsWindow(dialog) && !returned;
        SendMessageA(GetDlgItem(dialog, IDC_ERROR_CLOSE), BM_CLICK, 0, 0);
    });
    ShowErrorReport(nullptr, category, value);
    returned = true;
    player.join();
    return shown;
}

class ErrorReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = SourcePath("src/programs/vexlaunch/lcmsg.gli");
        MessageCatalog::Instance().Load(path.c_str());
    }
};

TEST_F(ErrorReportTest, ShowsTheCatalogueLinesAndTheFailureUntilClosePressed) {
    const MessageCatalog& catalog = MessageCatalog::Instance();
    ASSERT_EQ(catalog.Count(), 72u);
    const struct {
        uint32_t category;
        uint32_t value;
        const wchar_t* detail;  // nullptr: the catalogue's MSG_(index+1)
        uint32_t index;
    } cases[] = {
        {8, 2 * 65536 + 2, nullptr, 42},
        {8, 7 * 65536 + 1, nullptr, 40},
        {32, 9 * 65536 + 3, nullptr, 55},
        {8, 8 * 65536 + 4, L"", 0},
        {32, kReleaseRefused, nullptr, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << " / " << c.value);
        const Shown shown = ShowAndClose(c.category, c.value);
        ASSERT_TRUE(shown.opened);
        EXPECT_EQ(shown.caption, L"Vantorel");
        EXPECT_EQ(shown.line1, catalog.WideText(22));
        EXPECT_EQ(shown.missingGlyphs, 0);
        EXPECT_EQ(shown.line2, catalog.WideText(23));
        EXPECT_EQ(shown.line3, catalog.WideText(24));
        EXPECT_EQ(shown.detail, c.detail != nullptr ? c.detail : catalog.WideText(c.index));
        EXPECT_EQ(ErrorReportDetail(), shown.detail);
        EXPECT_TRUE(shown.survivedEscape) << "only Close ends the report";
    }
}

// A player whose lcmsg.gli predates the refused-release message (60 messages, or fewer) is still
// shown its code; the other failures keep showing what their catalogue has, even nothing.
TEST(ErrorReportWithOldCatalogue, ShowsTheRefusedReleaseCodeWithoutItsText) {
    ScratchFolder folder;
    std::string old = "[MESSAGE]\r\n";
    for (int n = 1; n <= 60; ++n)
        old += "MSG_" + std::to_string(n) + " = text" + std::to_string(n) + "\r\n";
    const struct {
        const char* what;
        std::string catalogue;
        uint32_t category, value;
        const wchar_t* detail;
    } cases[] = {
        {"old catalogue, refused release", old, 32, kReleaseRefused, L"ERROR CODE: 0x0013"},
        {"old catalogue, another failure", old, 32, 5, L"text58"},
        {"one message, refused release", "[MESSAGE]\r\nMSG_1 = only\r\n", 32, kReleaseRefused,
         L"ERROR CODE: 0x0013"},
        {"one message, another failure", "[MESSAGE]\r\nMSG_1 = only\r\n", 32, 5, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(folder / "lcmsg.gli", c.catalogue);
        MessageCatalog::Instance().Load(HostPath((folder / "lcmsg.gli").string()).c_str());
        const Shown shown = ShowAndClose(c.category, c.value);
        ASSERT_TRUE(shown.opened);
        EXPECT_EQ(shown.detail, c.detail);
    }
}

TEST(ErrorReportWithoutCatalogue, OpensWithEmptyTextsAndCloses) {
    ScratchFolder folder;
    WriteFileBytes(folder / "lcmsg.gli", "[MESSAGE]\r\nMSG_1 = only\r\n");
    MessageCatalog::Instance().Load(HostPath((folder / "lcmsg.gli").string()).c_str());
    const Shown shown = ShowAndClose(8, 2 * 65536 + 2);
    ASSERT_TRUE(shown.opened);
    EXPECT_EQ(shown.line1, L"");
    EXPECT_EQ(shown.detail, L"");
}

}  // namespace
