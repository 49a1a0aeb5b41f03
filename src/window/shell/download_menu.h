#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The window's download menu, opened by a right-click, Shift+F10 or the menu key: the speed
// limits the player may choose from and the pause of the run's downloads. It is built anew from
// gTransferPace each time it opens, so it always shows what holds.

// The menu's commands. TrackPopupMenu answers 0 when nothing was chosen, so none is 0.
inline constexpr UINT kFirstSpeedStepCommand = 0x100;  // + the step's place in kSpeedSteps
inline constexpr UINT kPauseDownloadsCommand = 0x200;
inline constexpr UINT kResumeDownloadsCommand = 0x201;

struct DownloadMenuEntry {
    UINT command;       // 0 for the separator
    std::wstring text;  // empty for the separator
    bool radio;         // one of the speed limits: checked with a dot, one of them at a time
    bool checked;
    bool enabled;
    bool operator==(const DownloadMenuEntry&) const = default;
};

// Whether the menu opens in `state`: not in the ready state, where a right-click starts the game,
// and not once the launcher closes.
bool DownloadMenuOpens(uint32_t state);

// The menu for the launcher in `state`: no limit and each step of kSpeedSteps, the one in force
// checked; a separator; pause, or resume while paused, usable only while a task may download.
std::vector<DownloadMenuEntry> DownloadMenuEntries(uint32_t state);

// WM_CONTEXTMENU: `where` is the message's screen point, or -1 from the keyboard, when the menu
// opens over the button that has the focus or else at the window's centre.
void ShowDownloadMenu(HWND window, LPARAM where);

// Acts on the chosen `command` (0 or an unknown one does nothing): a step is put in force and kept
// for the player; pause and resume change gTransferPace. Status line 2 says so at once.
void OnDownloadMenuCommand(HWND window, UINT command);
