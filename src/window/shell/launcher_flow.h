#pragma once

#include <windows.h>

#include <cstdint>

// The launcher's flow on the window thread: the state that says what the launcher is doing, and
// the handling of every notification the tasks post.

// Stores `state` in gWindow.launcherState and gives the window that state's look (1 to 5),
// closes the run (6, and 7 after telling the player), or enters the ready state (8). Other
// values are only stored.
void SetLauncherState(HWND window, uint32_t state);

// The ready picture (bitmap 126) in place of the window's skin, the window re-centred on its old
// centre, and the game started by timer 1 after two seconds unless the player is quicker.
void EnterReadyState(HWND window);

// WM_LAUNCHER_NOTIFY: `code` from the first message parameter, `value` from the second.
void HandleLauncherNotify(HWND window, uint32_t code, uintptr_t value);

// Start the check of the launcher and the full installation with the arguments every task takes
// from the launcher settings. A task that cannot be started ends the run like a fatal error.
void StartCheckLauncherTask(HWND window, uint32_t softFailure);
void StartInstallTask(HWND window);

// The id of the timer that starts the game in the ready state.
inline constexpr UINT_PTR kReadyTimer = 1;
inline constexpr UINT kReadyDelayMilliseconds = 2000;

// The timer that samples a download's bytes for its speed and time left, and how often: often
// enough for a smooth count down, seldom enough to cost nothing.
inline constexpr UINT_PTR kSpeedTimer = 2;
inline constexpr UINT kSpeedSampleMilliseconds = 500;

// WM_TIMER of kSpeedTimer: samples the bytes received at `seconds` (a steady clock) and shows the
// speed and time left beside the task's text while a download runs. Not while the player has
// paused the downloads: nothing moves then, by the player's wish.
void SampleDownloadSpeed(HWND window, double seconds);

// Status line 2 anew after the player changed the pace: in the checking state the paused text in
// place of "please wait" while paused; while installing or updating the task's line.
void ShowStatusLineTwo(HWND window);
