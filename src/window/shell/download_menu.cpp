#include "src/window/shell/download_menu.h"

#include "src/core/base/handles_win32.h"
#include "src/core/log/launcher_log.h"
#include "src/core/pace/speed_steps.h"
#include "src/core/progress/transfer_text.h"
#include "src/messages/built_in_text.h"
#include "src/messages/catalogue_texts.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/launcher_flow.h"
#include "src/window/shell/main_window.h"
#include "src/window/shell/player_speed_limit.h"

namespace {

// The states in which a task may be downloading, so that a pause means something.
bool TaskMayDownload(uint32_t state) {
    // In any other state no transfer runs, so the pause entry is disabled and a pause chosen there
    // is dropped.
    return state == kStateChecking || state == kStateInstalling || state == kStateUpdating;
}

std::wstring StepText(uint32_t kilobytesPerSecond) {
    // A step of 0 kilobytes per second stands for no limit. Any other step's text is the catalogue
    // pattern with "n" replaced by the step's number.
    if (kilobytesPerSecond == 0) return TextOrBuiltIn(catalogue::kNoSpeedLimit);
    return Substitute(TextOrBuiltIn(catalogue::kSpeedLimitStep), L"n",
                      SpeedStepNumber(kilobytesPerSecond));
}

void Append(HMENU menu, const DownloadMenuEntry& entry) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    // Command 0 marks the separator; a radio entry shows a dot when checked instead of a tick.
    item.fType = entry.command == 0 ? MFT_SEPARATOR : (entry.radio ? MFT_RADIOCHECK : MFT_STRING);
    item.fState = (entry.checked ? MFS_CHECKED : 0) | (entry.enabled ? 0 : MFS_DISABLED);
    item.wID = entry.command;
    item.dwTypeData = const_cast<wchar_t*>(entry.text.c_str());
    // Inserted by position at the current item count, so the menu keeps the vector's order.
    InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
}

// Where a menu asked for from the keyboard opens: over the focused button, else mid-window.
POINT KeyboardMenuPoint(HWND window) {
    const HWND focus = GetFocus();
    RECT area = {};
    // A focused control that belongs to another window is ignored, and the menu centres on this
    // window.
    GetWindowRect(focus != nullptr && IsChild(window, focus) ? focus : window, &area);
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

void SetPaused(HWND window, bool paused) {
    if (paused) {
        gTransferPace.Pause();
    } else {
        gTransferPace.Resume();
        // The speed before the pause says nothing about the speed after it.
        gWindow.progress.RestartRate();
    }
    WriteLog(paused ? "Downloads >> Paused" : "Downloads >> Resumed");
    ShowStatusLineTwo(window);
}

}  // namespace

bool DownloadMenuOpens(uint32_t state) {
    // Only states 1 (asking to install) to 5 (busy) open it, the same range whose looks
    // launcher_flow.cpp lists.
    return state >= kStateAskInstall && state <= kStateBusy;
}

std::vector<DownloadMenuEntry> DownloadMenuEntries(uint32_t state) {
    std::vector<DownloadMenuEntry> entries;
    const uint32_t inForce = SpeedLimitInForce();
    // Command ids follow step positions: step 0 gets 0x100, step 3 gets 0x103.
    // OnDownloadMenuCommand maps them back by subtraction.
    for (size_t step = 0; step < kSpeedStepCount; ++step) {
        entries.push_back({kFirstSpeedStepCommand + static_cast<UINT>(step),
                           StepText(kSpeedSteps[step]), true, kSpeedSteps[step] == inForce, true});
    }
    entries.push_back({0, L"", false, false, true});
    const bool paused = gTransferPace.Paused();
    // One toggling entry whose id and text follow the pause state at the moment the menu is built.
    entries.push_back({paused ? kResumeDownloadsCommand : kPauseDownloadsCommand,
                       TextOrBuiltIn(paused ? catalogue::kResumeDownloads
                                            : catalogue::kPauseDownloads),
                       false, false, TaskMayDownload(state)});
    return entries;
}

void ShowDownloadMenu(HWND window, LPARAM where) {
    if (!DownloadMenuOpens(gWindow.launcherState)) return;
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (const DownloadMenuEntry& entry : DownloadMenuEntries(gWindow.launcherState))
        Append(menu.Get(), entry);
    // Cast to signed 16-bit values, so points on monitors left of or above the primary one come
    // out negative.
    POINT point = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    // (-1, -1) in the low 32 bits: a 64-bit LPARAM need not carry it sign-extended.
    if (point.x == -1 && point.y == -1) point = KeyboardMenuPoint(window);
    // With TPM_RETURNCMD the chosen id is returned instead of posted as WM_COMMAND. A dismissed
    // menu returns 0, which OnDownloadMenuCommand ignores.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, window,
        nullptr));
    OnDownloadMenuCommand(window, chosen);
}

void OnDownloadMenuCommand(HWND window, UINT command) {
    // The range check keeps the index inside kSpeedSteps: 0x102 picks kSpeedSteps[2].
    if (command >= kFirstSpeedStepCommand && command < kFirstSpeedStepCommand + kSpeedStepCount) {
        ChoosePlayerSpeedLimit(kSpeedSteps[command - kFirstSpeedStepCommand]);
        ShowStatusLineTwo(window);
    } else if (command == kPauseDownloadsCommand) {
        // The menu offered it only then; the state may have moved on while it was open.
        if (TaskMayDownload(gWindow.launcherState)) SetPaused(window, true);
    } else if (command == kResumeDownloadsCommand) {
        // Resume is taken in any state, so a pause left over from a downloading state can still be
        // lifted.
        SetPaused(window, false);
    }
}
