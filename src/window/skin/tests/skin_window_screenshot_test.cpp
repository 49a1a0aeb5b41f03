// The real launcher's window on the virtual display, as the player sees it while it checks:
// captured from the screen, compared with the skin's bitmaps, and kept as an artefact of the run
// (build/<config>/artifacts/launcher-window.bmp).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/core/codes/resource_ids.h"
#include "src/messages/message_catalog.h"
#include "src/window/skin/skin.h"
#include "src/window/skin/skin_bitmap.h"
#include "src/window/skin/tests/bitmap_file.h"
#include "src/window/skin/tests/skin_test_window.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

constexpr DWORD kPatience = 20000;
constexpr int kSkinWidth = 401;
constexpr int kSkinHeight = 225;

// The checking state's two texts in English, and no font entry: the window draws in Arial 12.
constexpr char kCatalogue[] =
    "[MESSAGE]\r\n"
    "MSG_1=\"Please choose a folder.\"\r\nMSG_2=\" will be installed.\"\r\n"
    "MSG_3=\"Installation folder\"\r\nMSG_4=\" will be removed.\"\r\n"
    "MSG_5=\" is being removed.\"\r\nMSG_6=\"To go on, click OK.\"\r\n"
    "MSG_7=\"Checking the game version.\"\r\nMSG_8=\"Connecting to the server.\"\r\n"
    "MSG_9=\"Reading the file list.\"\r\nMSG_10=\"Downloading files.\"\r\n"
    "MSG_11=\"Decompressing.\"\r\nMSG_12=\"Saving what the game needs to run.\"\r\n"
    "MSG_13=\"Starting the game.\"\r\nMSG_14=\"Please wait a moment.\"\r\n";

// The real launcher started in `game` (which holds its catalogue) against a host at `address`
// that answers its first request slowly, so that it stays in the checking state while the
// picture is taken.
class CheckingLauncher {
public:
    CheckingLauncher(const ScratchFolder& game, const std::string& address)
        : host_(address, {{"/vt/launcher.gli", "slow:1:1000"}}) {
        host_.Publish("vt/launcher.gli", "[LAUNCHER]\r\nVERSION=201\r\n" + std::string(200, ';'));
        WriteFileBytes(game / "launcher.gli",
                       "[LAUNCHER]\r\nVERSION=201\r\nCDN1=" + address + "\r\nPATH1=vt\r\n");
        const std::string program = (game / "vexlaunch.exe").string();
        if (!host_.Ready() || !CopyFileA(BuildPath("vexlaunch.exe").c_str(), program.c_str(), FALSE))
            return;
        process_ = std::make_unique<ChildProcess>(program, "screenshot-ticket",
                                                  game.Path().string());
        window_ = process_->WaitForWindow(kPatience);
        if (window_ != nullptr) Sleep(700);  // let the first paint reach the display
    }

    // The launcher's window, or null when it did not come up.
    HWND Window() const { return window_; }
    ChildProcess& Process() { return *process_; }

private:
    HttpTestServer host_;
    std::unique_ptr<ChildProcess> process_;
    HWND window_ = nullptr;
};

// A 24-bit top-down copy of a screen area.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Capture CaptureScreen(const RECT& area) {
    Capture capture;
    capture.width = area.right - area.left;
    capture.height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, capture.width, capture.height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, capture.width, capture.height, screen, area.left, area.top, SRCCOPY);
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x) capture.pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

bool SaveBitmap(const Capture& capture, const std::string& path) {
    return WriteBitmapFile(path, capture.width, capture.height, capture.pixels);
}

// Ends the launcher's run as a player would: Esc asks the check to stop, the player agrees when
// asked, or closes the error report if the check failed first. Returns the exit code.
long EndRun(ChildProcess& process, HWND window) {
    constexpr DWORD kStep = 250;
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    for (DWORD waited = 0; waited < kPatience; waited += kStep) {
        const long code = process.WaitForExit(kStep);
        if (code != -1) return code;
        if (const HWND other = process.WaitForWindow(0, window)) {
            PostMessageA(other, WM_COMMAND, IDYES, 0);
            PostMessageA(other, WM_COMMAND, IDC_ERROR_CLOSE, 0);
        }
    }
    return process.WaitForExit(0);
}

bool Inside(int x, int y, const RECT& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(SkinWindowScreenshotTest, CheckingWindowShowsTheSkinTextsBarAndCancelOnly) {
    ScratchFolder game;
    WriteFileBytes(game / "lcmsg.gli", kCatalogue);
    CheckingLauncher launcher(game, "127.0.0.151");
    const HWND window = launcher.Window();
    ASSERT_NE(window, nullptr);

    RECT client;
    GetClientRect(window, &client);
    // The dialog's size comes from its font's metrics; with that font installed it is exactly
    // the background's size. Wine substitutes another font and the window comes out taller.
    EXPECT_EQ(client.right, kSkinWidth);
    EXPECT_GE(client.bottom, kSkinHeight);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const Capture shot = CaptureScreen(
        RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});

    std::filesystem::create_directories(BuildPath("artifacts"));
    EXPECT_TRUE(SaveBitmap(shot, BuildPath("artifacts/launcher-window.bmp")));

    EXPECT_EQ(EndRun(launcher.Process(), window), 1);

    // Outside the lines, the bar and the buttons the window shows the background itself; the
    // hidden OK button leaves it bare too.
    SkinBitmap background, cancel, leftCap;
    ASSERT_TRUE(background.Load(IDB_BACKGROUND));
    ASSERT_TRUE(cancel.Load(IDB_CANCEL_BUTTON));
    ASSERT_TRUE(leftCap.Load(IDB_PROGRESS_LEFT_CAP));
    const RECT lines = {16, 98, 385, 131};
    const RECT bar = {14, 159, 387, 176};
    const RECT cancelPlace = {301, 187, 388, 213};
    const RECT buttonsAtTop = {348, 8, 393, 29};
    int differing = 0;
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x)
            if (!Inside(x, y, lines) && !Inside(x, y, bar) && !Inside(x, y, cancelPlace) &&
                !Inside(x, y, buttonsAtTop))
                differing += shot.At(x, y) != GetPixel(background.Dc(), x, y);
    EXPECT_EQ(differing, 0);

    int cancelDiffering = 0;
    for (int y = 0; y < cancel.Height(); ++y)
        for (int x = 0; x < cancel.Width(); ++x)
            cancelDiffering += shot.At(301 + x, 187 + y) != GetPixel(cancel.Dc(), x, y);
    EXPECT_EQ(cancelDiffering, 0);

    int capDiffering = 0;  // an empty bar: its left cap stands at the start of the track
    for (int y = 0; y < leftCap.Height(); ++y)
        for (int x = 0; x < leftCap.Width(); ++x)
            capDiffering += shot.At(14 + x, 159 + y) != GetPixel(leftCap.Dc(), x, y);
    EXPECT_EQ(capDiffering, 0);

    int lightInLine[2] = {0, 0};  // both status lines carry text in the light colour
    for (int line = 0; line < 2; ++line)
        for (int y = 98 + line * 20; y < 111 + line * 20; ++y)
            for (int x = 16; x < 385; ++x) {
                const COLORREF c = shot.At(x, y);
                lightInLine[line] += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 190;
            }
    EXPECT_GT(lightInLine[0], 40);
    EXPECT_GT(lightInLine[1], 30);
}

// The shipped catalogue, Japanese, in this program's code page (this test is built into a program
// of the Western code page 1252 and one of the Japanese 932): the second status line shows
// "しばらくお待ちください。" in its glyphs, pixel for pixel as the skin draws that text, never as
// question marks. The picture is kept as artifacts/launcher-window-<code page>.bmp.
TEST(SkinWindowScreenshotTest, ShippedJapaneseTextsShowWhateverTheCodePage) {
    ScratchFolder game;
    ASSERT_TRUE(CopyFileA(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str(),
                          (game / "lcmsg.gli").string().c_str(), FALSE));
    CheckingLauncher launcher(game, "127.0.0.152");
    const HWND window = launcher.Window();
    ASSERT_NE(window, nullptr);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const Capture shot =
        CaptureScreen(RECT{origin.x, origin.y, origin.x + kSkinWidth, origin.y + kSkinHeight});
    std::filesystem::create_directories(BuildPath("artifacts"));
    EXPECT_TRUE(SaveBitmap(
        shot, BuildPath("artifacts/launcher-window-" + std::to_string(GetACP()) + ".bmp")));
    EXPECT_EQ(EndRun(launcher.Process(), window), 1);

    // The skin of this program, with the same catalogue, draws the text as this source spells it.
    MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
    const SkinTestWindow reference;
    ASSERT_NE(reference.Get(), nullptr);
    const RECT line2 = {16, 118, 385, 131};
    auto drawn = [&](const wchar_t* text) {
        gSkin.statusLine2.SetVisible(reference.Get(), 1);
        gSkin.statusLine2.SetText(reference.Get(), text);
        InvalidateRect(reference.Get(), nullptr, FALSE);
        UpdateWindow(reference.Get());
        return PixelsOf(gSkin.canvas.Dc(), line2);
    };
    const std::vector<COLORREF> expected = drawn(L"しばらくお待ちください。");
    ASSERT_TRUE(expected != drawn(L"????????????"));
    int differing = 0;
    size_t at = 0;
    for (int y = line2.top; y < line2.bottom; ++y)
        for (int x = line2.left; x < line2.right; ++x) differing += shot.At(x, y) != expected[at++];
    EXPECT_EQ(differing, 0) << "code page " << GetACP();
}

}  // namespace
