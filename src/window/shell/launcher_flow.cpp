#include "src/window/shell/launcher_flow.h"

#include <cstdio>
#include <memory>
#include <string>

#include "src/core/codes/launcher_names.h"
#include "src/core/codes/launcher_notify.h"
#include "src/core/codes/resource_ids.h"
#include "src/core/log/launcher_log.h"
#include "src/core/pace/speed_steps.h"
#include "src/core/progress/transfer_text.h"
#include "src/helpers/system/temp_folder.h"
#include "src/messages/built_in_text.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/error_report.h"
#include "src/messages/message_catalog.h"
#include "src/messages/wide_text.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/posted_text.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/game_settings.h"
#include "src/window/shell/launcher_tasks.h"
#include "src/window/shell/main_window.h"
#include "src/window/shell/player_speed_limit.h"
#include "src/window/skin/skin.h"

namespace {

// The look of states 1 to 5: which of the bar and the OK and Cancel buttons show, and the texts.
struct StateLook {
    int progressBar;
    int okShown;
    int okEnabled;
    int cancelShown;
    int cancelEnabled;
};

constexpr StateLook kStateLooks[] = {
    {0, 1, 1, 1, 1},  // 1 asking to install
    {1, 0, 0, 1, 1},  // 2 checking
    {1, 0, 0, 1, 1},  // 3 installing
    {1, 0, 0, 1, 1},  // 4 updating
    {0, 0, 0, 1, 0},  // 5 busy, not cancellable
};

// What the window shows is UTF-16: the catalogue's texts as its file holds them, and the tasks'
// ANSI texts converted here, at the window.
const wchar_t* Text(uint32_t index) { return MessageCatalog::Instance().WideText(index); }

void ShowButton(HWND window, int controlId, int shown, int enabled) {
    const HWND button = GetDlgItem(window, controlId);
    ShowWindow(button, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(button, enabled ? TRUE : FALSE);
}

// The checking state's line 2: it shows no file names, only that the player's pause holds.
const wchar_t* CheckingLine() {
    return gTransferPace.Paused() ? TextOrBuiltIn(catalogue::kDownloadsPaused)
                                  : Text(catalogue::kPleaseWait);
}

void SetStatusTexts(HWND window, uint32_t state) {
    const std::wstring askLine =
        std::wstring(names::kGameTitleWide) + Text(catalogue::kWillBeInstalled);
    const wchar_t* line1 = L"";
    const wchar_t* line2 = L"";
    switch (state) {
        case kStateAskInstall:
            line1 = askLine.c_str();
            line2 = Text(catalogue::kClickOk);
            break;
        case kStateChecking:
            line1 = Text(catalogue::kCheckingVersion);
            line2 = CheckingLine();
            break;
        case kStateUpdating:
            line1 = Text(catalogue::kUpdating);
            break;
    }
    gSkin.statusLine1.SetText(window, line1);
    gSkin.statusLine2.SetText(window, line2);
}

void ShowStateLook(HWND window, uint32_t state) {
    const StateLook& look = kStateLooks[state - 1];
    gSkin.statusLine1.SetVisible(window, 1);
    gSkin.statusLine2.SetVisible(window, 1);
    gSkin.progressBar.SetVisible(window, look.progressBar);
    ShowButton(window, IDC_OK_BUTTON, look.okShown, look.okEnabled);
    ShowButton(window, IDC_CANCEL_BUTTON, look.cancelShown, look.cancelEnabled);
    SetStatusTexts(window, state);
}

// A task whose thread could not be started will never post: left in its state, the window would
// wait for ever, with Cancel only raising a flag that nobody reads. The run ends as after any
// fatal error.
void FailUnlessStarted(HWND window, int started, const char* task) {
    if (started != 0) return;
    WriteLog("\t[ERROR] %s >> Create Thread", task);
    SetLauncherState(window, kStateFatalError);
}

// Arguments beyond the common ones (the update's number of transfers) follow them.
template <typename StartFunction, typename... More>
void StartTask(StartFunction start, const char* task, HWND window, More... more) {
    FailUnlessStarted(window,
                      start(window, gSettings.moduleFolder, gSettings.tempFolder,
                            gSettings.cdnGameName, gSettings.cdn1, 0, gSettings.path1,
                            gSettings.downloadUser, gSettings.downloadPassword, more...),
                      task);
}

void TellAndClose(HWND window, uint32_t textIndex) {
    MessageBoxW(window, Text(textIndex), names::kGameTitleWide, MB_ICONERROR);
    CloseLauncher(window, 1);
}

void AdvanceProgress(HWND window, uint32_t increment) {
    gWindow.progress.Advance(increment);
    // A total of 0 (no code 1 yet) gives infinity, which the bar shows full.
    gWindow.progressFraction = static_cast<float>(gWindow.progress.Fraction());
    gSkin.progressBar.SetFraction(window, gWindow.progressFraction);
}

bool ShowsTaskTexts() {
    return gWindow.launcherState == kStateInstalling || gWindow.launcherState == kStateUpdating;
}

// A download's line: the task's text with its speed and time left once they can be told, and
// the player's limit after them.
std::wstring DownloadLine() {
    ProgressMeter& progress = gWindow.progress;
    TransferFormats formats;
    formats.kilobytesPerSecond = Text(catalogue::kKilobytesPerSecond);
    formats.megabytesPerSecond = Text(catalogue::kMegabytesPerSecond);
    formats.seconds = Text(catalogue::kSecondsLeft);
    formats.minutes = Text(catalogue::kMinutesLeft);
    formats.hoursMinutes = Text(catalogue::kHoursMinutesLeft);
    const uint32_t limit = SpeedLimitInForce();
    return StatusLineWith(DownloadStatusText(gWindow.taskText, progress.BytesPerSecond(),
                                             progress.SecondsLeft(), formats),
                          LimitText(TextOrBuiltIn(catalogue::kSpeedLimitInForce),
                                    limit != 0 ? SpeedStepNumber(limit) : L""));
}

// Status line 2 while installing or updating: the task's text; while paused the paused text
// beside it (nothing moves, so no speed); while a download runs the download's line.
void ShowTaskLine(HWND window) {
    std::wstring line = gWindow.taskText;
    if (gTransferPace.Paused())
        line = StatusLineWith(line, TextOrBuiltIn(catalogue::kDownloadsPaused));
    else if (gWindow.progress.Downloading())
        line = DownloadLine();
    gSkin.statusLine2.SetText(window, line.c_str());
}

void ShowStageText(HWND window, uint32_t value) {
    // Only a catalogue index in the high half with nothing below it names a stage text.
    if ((value & 0xFFFF) != 0) return;
    gSkin.statusLine1.SetText(window, Text(value >> 16));
}

// The window owns the posted copy and frees it here, shown or not. Only installing and updating
// show file names.
void ShowTaskText(HWND window, uintptr_t value) {
    const std::unique_ptr<char[]> text = TakePostedText(value);
    if (!ShowsTaskTexts()) return;
    gWindow.taskText = WideFromAnsi(text.get());
    ShowTaskLine(window);
}

void HandOverToUpdater(HWND window) {
    DeleteTempFolder(window);
    gLauncherTasks.runLauncherUpdater();
    CloseLauncher(window, 0);
}

void TrySecondHost(HWND window) {
    std::snprintf(gSettings.cdn1, sizeof gSettings.cdn1, "%s", gSettings.cdn2);
    std::snprintf(gSettings.path1, sizeof gSettings.path1, "%s", gSettings.path2);
    StartCheckLauncherTask(window, 0);
}

}  // namespace

void StartCheckLauncherTask(HWND window, uint32_t softFailure) {
    FailUnlessStarted(window,
                      gLauncherTasks.startCheckLauncher(
                          window, gSettings.moduleFolder, gSettings.tempFolder,
                          gSettings.cdnGameName, gSettings.cdn1, 0, gSettings.path1,
                          gSettings.downloadUser, gSettings.downloadPassword, softFailure),
                      "CheckLauncher");
}

void SetLauncherState(HWND window, uint32_t state) {
    gWindow.launcherState = state;
    if (state >= kStateAskInstall && state <= kStateBusy) {
        ShowStateLook(window, state);
    } else if (state == kStateClosing) {
        CloseLauncher(window, 1);
    } else if (state == kStateFatalError) {
        TellAndClose(window, catalogue::kFatalError);
    } else if (state == kStateReady) {
        EnterReadyState(window);
    }
}

void EnterReadyState(HWND window) {
    const int32_t oldWidth = gSkin.background.Width();
    const int32_t oldHeight = gSkin.background.Height();
    gSkin.background.Release();
    gSkin.background.Load(IDB_READY_BACKGROUND);

    gSkin.statusLine1.SetVisible(window, 0);
    gSkin.statusLine2.SetVisible(window, 0);
    gSkin.progressBar.SetVisible(window, 0);
    for (const int button :
         {IDC_OK_BUTTON, IDC_CANCEL_BUTTON, IDC_MINIMIZE_BUTTON, IDC_CLOSE_BUTTON})
        ShowWindow(GetDlgItem(window, button), SW_HIDE);

    // Same centre, new size; the halves are integer divisions, rounded toward zero.
    RECT frame = {};
    GetWindowRect(window, &frame);
    const int32_t newWidth = gSkin.background.Width();
    const int32_t newHeight = gSkin.background.Height();
    MoveWindow(window, frame.left + (oldWidth - newWidth) / 2,
               frame.top + (oldHeight - newHeight) / 2, newWidth, newHeight, TRUE);
    InvalidateRect(window, nullptr, FALSE);
    SetTimer(window, kReadyTimer, kReadyDelayMilliseconds, nullptr);
}

void HandleLauncherNotify(HWND window, uint32_t code, uintptr_t value) {
    const uint32_t number = static_cast<uint32_t>(value);
    switch (code) {
        case kNotifyByteTotalHigh:
            gWindow.progress.TotalHigh(number);
            break;
        case kNotifyProgressTotal:
            gWindow.progress.Total(number);
            gWindow.progressFraction = 0;
            gSkin.progressBar.Reset(window);
            break;
        case kNotifyProgressAdvance:
            AdvanceProgress(window, number);
            break;
        case kNotifyBytesReceived:
            gWindow.progress.Received(number);
            break;
        case kNotifyGameInstalled:
        case kNotifyGameUpdated:
        case kNotifyGameCurrent:
            SetLauncherState(window, kStateReady);
            break;
        case kNotifyLauncherCurrent:
            // The check may have brought a new launcher.gli; it also puts the first host back.
            LoadLauncherConfig();
            StartTask(gLauncherTasks.startCheckVersion, "CheckVersion", window);
            break;
        case kNotifyStopped:
            SetLauncherState(window, number);
            break;
        case kNotifyNetworkFailure:
        case kNotifyVersionInfoFaulty:
            ShowErrorReport(window, code, number);
            CloseLauncher(window, 1);
            break;
        case kNotifyStage:
            ShowStageText(window, number);
            break;
        case kNotifyText:
            ShowTaskText(window, value);
            break;
        case kNotifyWriteSettings:
            WriteGameSettings();
            break;
        case kNotifyUpdateNeeded:
            SetLauncherState(window, kStateUpdating);
            StartTask(gLauncherTasks.startUpdateGame, "UpdateGame", window,
                      gSettings.parallelDownloads);
            break;
        case kNotifyInstallNeeded:
            SetLauncherState(window, kStateInstalling);
            StartInstallTask(window);
            break;
        case kNotifyLauncherDownloaded:
            HandOverToUpdater(window);
            break;
        case kNotifyFirstHostFailed:
            TrySecondHost(window);
            break;
        case kNotifyCloseLauncher:
            CloseLauncher(window, 1);
            break;
        case kNotifyExtractFailed:
            TellAndClose(window, catalogue::kUnpackFailed);
            break;
    }
}

void StartInstallTask(HWND window) {
    StartTask(gLauncherTasks.startInstallGame, "InstallGame", window);
}

void SampleDownloadSpeed(HWND window, double seconds) {
    if (gTransferPace.Paused()) return;
    gWindow.progress.Tick(seconds);
    if (ShowsTaskTexts() && gWindow.progress.Downloading()) ShowTaskLine(window);
}

void ShowStatusLineTwo(HWND window) {
    if (gWindow.launcherState == kStateChecking)
        gSkin.statusLine2.SetText(window, CheckingLine());
    else if (ShowsTaskTexts())
        ShowTaskLine(window);
}
