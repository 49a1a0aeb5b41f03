// The window's download menu and what the player's choices there do: the speed limit put in
// force and kept in the prefix's real HKEY_CURRENT_USER, the pause, and status line 2. Built
// twice, for the Western (1252) and the Japanese (932) code page: the menu's texts are the
// catalogue's UTF-16 ones, or their built-in copies when the catalogue is older, in both.
#include "src/window/shell/download_menu.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "src/core/codes/launcher_names.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/core/pace/speed_steps.h"
#include "src/core/progress/transfer_text.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/message_catalog.h"
#include "src/protocol/posted_text.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/launcher_flow.h"
#include "src/window/shell/main_window.h"
#include "src/window/shell/tests/window_test_harness.h"
#include "src/window/skin/skin.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

namespace {

using namespace window_test;

constexpr UINT kSeparator = 0;
constexpr size_t kPauseEntry = kSpeedStepCount + 1;  // after the steps and the separator

// MSG_1 to MSG_66 as placeholders, then `newer` from MSG_67 on.
std::wstring CatalogueText(const std::vector<std::wstring>& newer) {
    std::wstring text = L"[MESSAGE]\r\n";
    for (int i = 1; i <= 66; ++i) text += L"MSG_" + std::to_wstring(i) + L" = m\r\n";
    for (size_t i = 0; i < newer.size(); ++i)
        text += L"MSG_" + std::to_wstring(67 + i) + L" = \"" + newer[i] + L"\"\r\n";
    return text;
}

std::vector<std::wstring> EntryTexts(const std::vector<DownloadMenuEntry>& entries) {
    std::vector<std::wstring> texts;
    for (const DownloadMenuEntry& entry : entries) texts.push_back(entry.text);
    return texts;
}

void SetPace(uint32_t kilobytesPerSecond, bool paused) {
    gTransferPace.SetLimit(BytesPerSecondOf(kilobytesPerSecond), 0);
    if (paused) gTransferPace.Pause();
    else gTransferPace.Resume();
}

// The shipped wording, and what a player's older catalogue (the launcher package brings it)
// shows: the built-in copies of the same Japanese texts. A catalogue that has the texts, a
// translated one, is shown as it is.
TEST(DownloadMenuEntries, ComeFromTheCatalogueOrTheirBuiltInCopies) {
    SCOPED_TRACE(testing::Message() << "code page " << GetACP());
    const std::vector<std::wstring> japanese = {
        L"速度制限なし", L"0.5 MB/秒まで", L"1 MB/秒まで", L"2 MB/秒まで", L"5 MB/秒まで",
        L"10 MB/秒まで", L"20 MB/秒まで", L"", L"ダウンロードを一時停止", L"ダウンロードを再開"};
    const std::vector<std::wstring> english = {
        L"No limit", L"Up to 0.5 MB/s", L"Up to 1 MB/s", L"Up to 2 MB/s", L"Up to 5 MB/s",
        L"Up to 10 MB/s", L"Up to 20 MB/s", L"", L"Pause downloads", L"Resume downloads"};
    const struct {
        const char* name;
        std::wstring catalogue;  // empty: the shipped lcmsg.gli
        std::vector<std::wstring> expected;
    } cases[] = {
        {"shipped", L"", japanese},
        {"older, ending at MSG_66", CatalogueText({}), japanese},
        {"older, ending at MSG_68", CatalogueText({L"No limit", L"Up to {n} MB/s"}),
         {L"No limit", L"Up to 0.5 MB/s", L"Up to 1 MB/s", L"Up to 2 MB/s", L"Up to 5 MB/s",
          L"Up to 10 MB/s", L"Up to 20 MB/s", L"", L"ダウンロードを一時停止",
          L"ダウンロードを再開"}},
        {"translated", CatalogueText({L"No limit", L"Up to {n} MB/s", L"Pause downloads",
                                      L"Resume downloads", L"Paused", L"limit {n} MB/s"}),
         english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::string path = SourcePath("src/programs/vexlaunch/lcmsg.gli");
        if (!c.catalogue.empty()) {
            WriteUtf16File(folder / "lcmsg.gli", c.catalogue);
            path = HostPath((folder / "lcmsg.gli").string());
        }
        MessageCatalog::Instance().Load(path.c_str());
        ASSERT_GE(MessageCatalog::Instance().Count(), 66u);

        SetPace(0, false);
        std::vector<std::wstring> texts = EntryTexts(DownloadMenuEntries(kStateUpdating));
        SetPace(0, true);
        texts.push_back(DownloadMenuEntries(kStateUpdating)[kPauseEntry].text);
        EXPECT_EQ(texts, c.expected);
    }
}

// One limit checked, the one in force; pause or resume as the pace stands, usable only where a
// task may download.
TEST(DownloadMenuEntries, CheckTheLimitInForceAndOfferThePauseWhereATaskMayDownload) {
    const struct {
        uint32_t state;
        uint32_t limit;  // kilobytes a second
        bool paused;
        size_t checked;  // the step's place in kSpeedSteps
        UINT pauseCommand;
        bool pauseEnabled;
    } cases[] = {
        {kStateAskInstall, 0, false, 0, kPauseDownloadsCommand, false},
        {kStateChecking, 512, false, 1, kPauseDownloadsCommand, true},
        {kStateInstalling, 20480, true, 6, kResumeDownloadsCommand, true},
        {kStateUpdating, 5120, false, 4, kPauseDownloadsCommand, true},
        {kStateBusy, 1024, true, 2, kResumeDownloadsCommand, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", " << c.limit << " KB/s");
        SetPace(c.limit, c.paused);
        const std::vector<DownloadMenuEntry> entries = DownloadMenuEntries(c.state);
        ASSERT_EQ(entries.size(), kSpeedStepCount + 2);
        for (size_t step = 0; step < kSpeedStepCount; ++step) {
            EXPECT_EQ(entries[step].command, kFirstSpeedStepCommand + step);
            EXPECT_TRUE(entries[step].radio && entries[step].enabled);
            EXPECT_EQ(entries[step].checked, step == c.checked) << step;
        }
        EXPECT_EQ(entries[kSpeedStepCount].command, kSeparator);
        const DownloadMenuEntry& pause = entries[kPauseEntry];
        EXPECT_EQ(pause.command, c.pauseCommand);
        EXPECT_EQ(pause.enabled, c.pauseEnabled);
        EXPECT_FALSE(pause.radio || pause.checked);
    }
}

// The player's value as the launcher keeps it: HKEY_CURRENT_USER in the product's 32-bit view.
class PlayerValue {
public:
    PlayerValue() {
        RegCreateKeyExA(HKEY_CURRENT_USER, names::kPlayerGameKey, 0, nullptr, 0,
                        KEY_READ | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key_, nullptr);
    }
    ~PlayerValue() { RegCloseKey(key_); }

    void Store(DWORD type, const std::string& bytes) const {
        RegSetValueExA(key_, names::kSpeedLimitValue, 0, type,
                       reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    }
    void Remove() const { RegDeleteValueA(key_, names::kSpeedLimitValue); }
    // The kept number; -1 when there is no DWORD.
    long long Number() const {
        DWORD type = REG_NONE;
        DWORD number = 0;
        DWORD size = sizeof number;
        if (RegQueryValueExA(key_, names::kSpeedLimitValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return -1;
        return number;
    }

private:
    HKEY key_ = nullptr;
};

std::string Dword(DWORD number) { return std::string(reinterpret_cast<char*>(&number), 4); }

uint32_t LimitInForce() { return static_cast<uint32_t>(gTransferPace.Limit() / 1024); }

class DownloadMenuTest : public MainWindowTest {
protected:
    void SetUp() override {
        player_.Remove();
        SetPace(0, false);
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        player_.Remove();
    }

    void Choose(UINT command) const { OnDownloadMenuCommand(window_, command); }
    void ChooseStep(uint32_t kilobytesPerSecond) const {
        for (size_t step = 0; step < kSpeedStepCount; ++step)
            if (kSpeedSteps[step] == kilobytesPerSecond)
                Choose(kFirstSpeedStepCommand + static_cast<UINT>(step));
    }
    void ShowTaskText(const char* text) const {
        Notify(kNotifyText, reinterpret_cast<uintptr_t>(CopyPostedText(text)));
    }
    std::wstring LineTwo() const { return gSkin.statusLine2.Text(); }
    // The log of the run that just ended.
    std::string RunLog() {
        CloseLauncherLog();
        return ReadFileBytes(ProgramFolder() / "launcher.log");
    }

    PlayerValue player_;
};

// A choice holds at once and for the next runs, which start unpaused (a new process would start
// with neither; the pace is left as the last run set it to show that the set-up decides).
TEST_F(DownloadMenuTest, AChosenLimitHoldsAndTheNextRunReadsItBack) {
    for (const uint32_t step : {2048u, 512u, 0u}) {
        SCOPED_TRACE(step);
        ChooseStep(step);
        EXPECT_EQ(LimitInForce(), step);
        EXPECT_EQ(player_.Number(), step);
        Choose(kPauseDownloadsCommand);
        ASSERT_TRUE(gTransferPace.Paused());

        CloseWindow();
        SetPace(20480, true);
        OpenWindow();
        EXPECT_EQ(LimitInForce(), step);
        EXPECT_FALSE(gTransferPace.Paused());
        EXPECT_EQ(LineTwo(), Text(catalogue::kPleaseWait));
        const std::vector<DownloadMenuEntry> entries = DownloadMenuEntries(kStateChecking);
        for (size_t i = 0; i < kSpeedStepCount; ++i)
            EXPECT_EQ(entries[i].checked, kSpeedSteps[i] == step) << i;
        EXPECT_EQ(entries[kPauseEntry].command, kPauseDownloadsCommand);
    }
}

// Any program of the player's can write the value: only a DWORD that is one of the steps is
// taken, and the log tells support staff why another was not.
TEST_F(DownloadMenuTest, AKeptValueThatIsNoStepIsNotTaken) {
    const struct {
        const char* what;
        DWORD type;  // REG_NONE: no value
        std::string stored;
        uint32_t limit;
        const char* logged;  // null: nothing of the limit
    } cases[] = {
        {"a step", REG_DWORD, Dword(10240), 10240, "SpeedLimit >> 10240 KB/s\r\n"},
        {"no step", REG_DWORD, Dword(1000), 0, "SpeedLimit >> 1000 KB/s Is No Step: No Limit\r\n"},
        {"a step in bytes", REG_DWORD, Dword(1048576), 0,
         "SpeedLimit >> 1048576 KB/s Is No Step: No Limit\r\n"},
        {"a step as text", REG_SZ, std::string("1024", 5), 0,
         "SpeedLimit >> Not A DWORD: No Limit\r\n"},
        {"a step as a QWORD", REG_QWORD, Dword(1024) + Dword(0), 0,
         "SpeedLimit >> Not A DWORD: No Limit\r\n"},
        {"nothing kept", REG_NONE, "", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CloseWindow();
        player_.Remove();
        if (c.type != REG_NONE) player_.Store(c.type, c.stored);
        SetPace(512, false);
        OpenWindow();
        EXPECT_EQ(LimitInForce(), c.limit);
        CloseWindow();
        const std::string log = RunLog();
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("SpeedLimit"), std::string::npos) << log;
        }
    }
}

// Paused, line 2 says so (after the file's name where one is shown, in place of "please wait"
// while checking) and the menu offers to resume; resumed, it is as before. Where no task may
// download, a pause chosen from a menu opened before is not taken.
TEST_F(DownloadMenuTest, APauseShowsOnTheMenuAndOnLineTwoUntilResumed) {
    const std::wstring paused = Text(catalogue::kDownloadsPaused);
    const struct {
        uint32_t state;
        const char* taskText;  // null: none posted
        std::wstring pausedLine;
        std::wstring resumedLine;
        bool pausable;
    } cases[] = {
        {kStateChecking, nullptr, paused, Text(catalogue::kPleaseWait), true},
        {kStateInstalling, "full.cab", L"full.cab  " + paused, L"full.cab", true},
        {kStateUpdating, "walls.dat", L"walls.dat  " + paused, L"walls.dat", true},
        {kStateUpdating, "", paused, L"", true},
        {kStateAskInstall, nullptr, Text(catalogue::kClickOk), Text(catalogue::kClickOk), false},
    };
    ASSERT_NE(paused, L"");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        Notify(kNotifyStopped, c.state);
        if (c.taskText != nullptr) ShowTaskText(c.taskText);
        Choose(kPauseDownloadsCommand);
        EXPECT_EQ(gTransferPace.Paused(), c.pausable);
        EXPECT_EQ(LineTwo(), c.pausedLine);
        EXPECT_EQ(DownloadMenuEntries(c.state)[kPauseEntry].command,
                  c.pausable ? kResumeDownloadsCommand : kPauseDownloadsCommand);
        if (c.state == kStateUpdating) {  // the next file while paused
            ShowTaskText("floor.dat");
            EXPECT_EQ(LineTwo(), L"floor.dat  " + paused);
            ShowTaskText(c.taskText);
        }

        Choose(kResumeDownloadsCommand);
        EXPECT_FALSE(gTransferPace.Paused());
        EXPECT_EQ(LineTwo(), c.resumedLine);
        EXPECT_EQ(DownloadMenuEntries(c.state)[kPauseEntry].command, kPauseDownloadsCommand);
    }
}

// A download at 2 MiB a second under a limit of 20 MB/s: the limit shows after the speed and
// time left. Paused, the speed is not sampled and not shown; resumed at 1 MiB a second, the
// speed is the new one, not an average with the pause. The samples' times are the test's own.
TEST_F(DownloadMenuTest, ALimitShowsAfterTheSpeedAndAPauseStopsTheSpeed) {
    constexpr uint32_t kMiB = 1u << 20;
    const std::wstring limit = L"  " + Substitute(Text(catalogue::kSpeedLimitInForce), L"n", L"20");
    ChooseStep(20480);
    Notify(kNotifyStopped, kStateUpdating);
    Notify(kNotifyByteTotalHigh, 0);
    Notify(kNotifyProgressTotal, 100 * kMiB);
    ShowTaskText("a.dat");
    EXPECT_EQ(LineTwo(), L"a.dat");  // no bytes yet: no download line
    double seconds = 0;
    for (; seconds <= 6; seconds += 0.5) {
        Notify(kNotifyProgressAdvance, kMiB);
        SampleDownloadSpeed(window_, seconds);
    }
    std::wstring line = LineTwo();
    EXPECT_EQ(line.rfind(L"a.dat  2.0 MB/", 0), 0u) << std::string(line.begin(), line.end());
    ASSERT_GT(line.size(), limit.size());
    EXPECT_EQ(line.substr(line.size() - limit.size()), limit);

    Choose(kPauseDownloadsCommand);
    const std::wstring paused = L"a.dat  " + Text(catalogue::kDownloadsPaused);
    EXPECT_EQ(LineTwo(), paused);
    Notify(kNotifyProgressAdvance, kMiB / 4);  // a read under way when the pause came
    for (seconds = 7; seconds <= 14; seconds += 0.5) SampleDownloadSpeed(window_, seconds);
    EXPECT_EQ(LineTwo(), paused);

    Choose(kResumeDownloadsCommand);
    EXPECT_EQ(LineTwo(), L"a.dat" + limit);  // the speed is not known again yet
    for (seconds = 20; seconds <= 23; seconds += 0.5) {
        SampleDownloadSpeed(window_, seconds);
        Notify(kNotifyProgressAdvance, kMiB / 2);
    }
    line = LineTwo();
    EXPECT_EQ(line.rfind(L"a.dat  1.0 MB/", 0), 0u) << std::string(line.begin(), line.end());
}

// The menu the player sees, read from the real popup (MN_GETHMENU), then dismissed with Esc.
struct Popup {
    bool opened = false;
    std::vector<DownloadMenuEntry> entries;
};

DownloadMenuEntry ReadEntry(HMENU menu, int position) {
    wchar_t text[128] = {};
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 128;
    GetMenuItemInfoW(menu, position, TRUE, &item);
    const bool separator = (item.fType & MFT_SEPARATOR) != 0;
    return {separator ? 0 : item.wID, separator ? L"" : text, (item.fType & MFT_RADIOCHECK) != 0,
            (item.fState & MFS_CHECKED) != 0, (item.fState & MFS_DISABLED) == 0};
}

// What the player does to ask for the menu, as the window receives it.
struct MenuRequest {
    HWND window;
    UINT message;  // the right button's release, or WM_CONTEXTMENU itself
    LPARAM where;  // a client point, a screen point or -1 (the keyboard)
};

DWORD WINAPI SendMenuRequest(LPVOID parameter) {
    const auto* request = static_cast<const MenuRequest*>(parameter);
    const WPARAM wParam =
        request->message == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(request->window) : 0;
    SendMessageA(request->window, request->message, wParam, request->where);
    return 0;
}

// Sends the request from a thread of its own, since an opened menu holds the window's thread
// until it is dismissed; the request was handled without a menu when that thread ends first.
Popup AskForMenu(HWND window, UINT message, LPARAM where) {
    MenuRequest request = {window, message, where};
    const HANDLE sender = CreateThread(nullptr, 0, SendMenuRequest, &request, 0, nullptr);
    Popup popup;
    for (int i = 0; i < 1000 && WaitForSingleObject(sender, 10) == WAIT_TIMEOUT; ++i) {
        const HWND shown = FindWindowA("#32768", nullptr);
        if (shown == nullptr || !IsWindowVisible(shown)) continue;
        popup.opened = true;
        const auto menu = reinterpret_cast<HMENU>(SendMessageA(shown, MN_GETHMENU, 0, 0));
        for (int position = 0; position < GetMenuItemCount(menu); ++position)
            popup.entries.push_back(ReadEntry(menu, position));
        PostMessageA(shown, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    WaitForSingleObject(sender, kPatience);
    CloseHandle(sender);
    return popup;
}

// A right-click (the system turns its release into WM_CONTEXTMENU), the keyboard's request at
// the focused button or mid-window (-1, which a 64-bit LPARAM may carry without its sign); in
// the ready state a right-click starts the game (tested with the window's flow), so no menu.
TEST_F(DownloadMenuTest, TheMenuOpensOutsideTheReadyState) {
    const struct {
        uint32_t state;
        UINT message;
        LPARAM where;
        bool opens;
    } cases[] = {
        {kStateChecking, WM_RBUTTONUP, MAKELPARAM(40, 30), true},
        {kStateInstalling, WM_CONTEXTMENU, MAKELPARAM(200, 150), true},
        {kStateUpdating, WM_CONTEXTMENU, static_cast<LPARAM>(-1), true},
        {kStateAskInstall, WM_CONTEXTMENU, static_cast<LPARAM>(static_cast<DWORD>(-1)), true},
        {kStateReady, WM_CONTEXTMENU, MAKELPARAM(200, 150), false},
    };
    ChooseStep(1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Notify(kNotifyStopped, c.state);
        const Popup popup = AskForMenu(window_, c.message, c.where);
        EXPECT_EQ(popup.opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(popup.entries, DownloadMenuEntries(c.state));
        }
        EXPECT_EQ(LimitInForce(), 1024u);  // dismissed: nothing chosen
    }
    PostMessageA(window_, WM_COMMAND, IDCANCEL, 0);  // before the ready state starts the game
    EXPECT_TRUE(Closed(kPatience));
}

}  // namespace
