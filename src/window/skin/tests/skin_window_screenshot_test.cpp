// The real launcher's window on the virtual display, as the player sees it while it checks:
// captured from the screen, compared with the skin's bitmaps, and kept as an artefact of the run
// (build/<config>/artifacts/launcher-window.bmp).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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
constexpr DWORD kCaptureStep = 50;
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
// picture is taken. A keyed launcher asks for launcher.manifest first, an unkeyed one for
// launcher.gli: both come slowly.
class CheckingLauncher {
public:
    CheckingLauncher(const ScratchFolder& game, const std::string& address)
        : host_(address, {{"/vt/launcher.manifest", "slow:1:1000"},
                          {"/vt/launcher.gli", "slow:1:1000"}}) {
        host_.Publish("vt/launcher.manifest", std::string(200, '#'));
        host_.Publish("vt/launcher.gli", "[LAUNCHER]\r\nVERSION=201\r\n" + std::string(200, ';'));
        WriteFileBytes(game / "launcher.gli",
                       "[LAUNCHER]\r\nVERSION=201\r\nCDN1=" + address + "\r\nPATH1=vt\r\n");
        const std::string program = (game / "vexlaunch.exe").string();
        if (!host_.Ready() || !CopyFileA(BuildPath("vexlaunch.exe").c_str(), program.c_str(), FALSE))
            return;
        process_ = std::make_unique<ChildProcess>(program, "screenshot-ticket",
                                                  game.Path().string());
        window_ = process_->WaitForWindow(kPatience);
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

// The screen's `area` once `shown` holds for it: the launcher paints after its window appears,
// and the picture reaches the display a moment later, later still on a busy machine. The last
// capture when it never holds within kPatience (the test's checks then tell what differs).
Capture CaptureOnceShown(const RECT& area, const std::function<bool(const Capture&)>& shown) {
    const ULONGLONG deadline = GetTickCount64() + kPatience;
    Capture shot = CaptureScreen(area);
    while (!shown(shot) && GetTickCount64() < deadline) {
        Sleep(kCaptureStep);
        shot = CaptureScreen(area);
    }
    return shot;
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

// The skin's pictures that the checking window shows.
struct CheckingBitmaps {
    SkinBitmap background, cancel, leftCap;
    bool Loaded() {
        return background.Load(IDB_BACKGROUND) && cancel.Load(IDB_CANCEL_BUTTON) &&
               leftCap.Load(IDB_PROGRESS_LEFT_CAP);
    }
};

// Pixels of `bitmap`, placed at left, top, that the capture shows otherwise.
int DifferingFrom(const Capture& shot, const SkinBitmap& bitmap, int left, int top) {
    int differing = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            differing += shot.At(left + x, top + y) != GetPixel(bitmap.Dc(), x, y);
    return differing;
}

// How the capture of the checking window differs from the skin: each count is 0, or above its
// least for the texts, when the window shows what it must.
struct CheckingLook {
    int background = 0;  // outside the lines, the bar and the buttons; the hidden OK leaves it bare
    int cancel = 0;
    int leftCap = 0;  // an empty bar: its left cap stands at the start of the track
    int lightInLine[2] = {0, 0};  // both status lines carry text in the light colour

    static constexpr int kLeastLight[2] = {41, 31};
    bool AsDrawn() const {
        return background == 0 && cancel == 0 && leftCap == 0 &&
               lightInLine[0] >= kLeastLight[0] && lightInLine[1] >= kLeastLight[1];
    }
};

CheckingLook LookOf(const Capture& shot, const CheckingBitmaps& skin) {
    const RECT lines = {16, 98, 385, 131};
    const RECT bar = {14, 159, 387, 176};
    const RECT cancelPlace = {301, 187, 388, 213};
    const RECT buttonsAtTop = {348, 8, 393, 29};
    CheckingLook look;
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x)
            if (!Inside(x, y, lines) && !Inside(x, y, bar) && !Inside(x, y, cancelPlace) &&
                !Inside(x, y, buttonsAtTop))
                look.background += shot.At(x, y) != GetPixel(skin.background.Dc(), x, y);
    look.cancel = DifferingFrom(shot, skin.cancel, cancelPlace.left, cancelPlace.top);
    look.leftCap = DifferingFrom(shot, skin.leftCap, bar.left, bar.top);
    for (int line = 0; line < 2; ++line)
        for (int y = 98 + line * 20; y < 111 + line * 20; ++y)
            for (int x = 16; x < 385; ++x) {
                const COLORREF c = shot.At(x, y);
                look.lightInLine[line] +=
                    GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 190;
            }
    return look;
}

TEST(SkinWindowScreenshotTest, CheckingWindowShowsTheSkinTextsBarAndCancelOnly) {
    CheckingBitmaps skin;
    ASSERT_TRUE(skin.Loaded());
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
    const Capture shot = CaptureOnceShown(
        RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom},
        [&](const Capture& capture) { return LookOf(capture, skin).AsDrawn(); });

    std::filesystem::create_directories(BuildPath("artifacts"));
    EXPECT_TRUE(SaveBitmap(shot, BuildPath("artifacts/launcher-window.bmp")));

    EXPECT_EQ(EndRun(launcher.Process(), window), 1);

    const CheckingLook look = LookOf(shot, skin);
    EXPECT_EQ(look.background, 0);
    EXPECT_EQ(look.cancel, 0);
    EXPECT_EQ(look.leftCap, 0);
    EXPECT_GE(look.lightInLine[0], CheckingLook::kLeastLight[0]);
    EXPECT_GE(look.lightInLine[1], CheckingLook::kLeastLight[1]);
}

// The shipped catalogue, Japanese, in this program's code page (this test is built into a program
// of the Western code page 1252 and one of the Japanese 932): the second status line shows
// "しばらくお待ちください。" in its glyphs, pixel for pixel as the skin draws that text, never as
// question marks. The picture is kept as artifacts/launcher-window-<code page>.bmp.
// Pixels of `area` of the capture that are not `expected` (PixelsOf's order).
int DifferingFrom(const Capture& shot, const RECT& area, const std::vector<COLORREF>& expected) {
    int differing = 0;
    size_t at = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) differing += shot.At(x, y) != expected[at++];
    return differing;
}

TEST(SkinWindowScreenshotTest, ShippedJapaneseTextsShowWhateverTheCodePage) {
    // The skin of this program, with the same catalogue, draws the text as this source spells it.
    // Drawn before the launcher starts: the reference window shows on the same display.
    const RECT line2 = {16, 118, 385, 131};
    std::vector<COLORREF> expected;
    {
        MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
        const SkinTestWindow reference;
        ASSERT_NE(reference.Get(), nullptr);
        auto drawn = [&](const wchar_t* text) {
            gSkin.statusLine2.SetVisible(reference.Get(), 1);
            gSkin.statusLine2.SetText(reference.Get(), text);
            InvalidateRect(reference.Get(), nullptr, FALSE);
            UpdateWindow(reference.Get());
            return PixelsOf(gSkin.canvas.Dc(), line2);
        };
        expected = drawn(L"しばらくお待ちください。");
        ASSERT_TRUE(expected != drawn(L"????????????"));
    }

    ScratchFolder game;
    ASSERT_TRUE(CopyFileA(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str(),
                          (game / "lcmsg.gli").string().c_str(), FALSE));
    CheckingLauncher launcher(game, "127.0.0.152");
    const HWND window = launcher.Window();
    ASSERT_NE(window, nullptr);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const Capture shot = CaptureOnceShown(
        RECT{origin.x, origin.y, origin.x + kSkinWidth, origin.y + kSkinHeight},
        [&](const Capture& capture) { return DifferingFrom(capture, line2, expected) == 0; });
    std::filesystem::create_directories(BuildPath("artifacts"));
    EXPECT_TRUE(SaveBitmap(
        shot, BuildPath("artifacts/launcher-window-" + std::to_string(GetACP()) + ".bmp")));
    EXPECT_EQ(EndRun(launcher.Process(), window), 1);
    EXPECT_EQ(DifferingFrom(shot, line2, expected), 0) << "code page " << GetACP();
}

}  // namespace
