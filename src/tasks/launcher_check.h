#pragma once

#include <windows.h>

#include <cstdint>

// The launcher's check of itself, the first task of a run. It fetches the published
// launcher.gli into the temporary folder and compares its [LAUNCHER] VERSION with the installed
// one. Equal: the published file replaces the installed one (so changed hosts take effect in
// this run) and the task posts 6. Different, in either direction: it downloads launcher.cab into
// the game folder and posts 80; the window then starts the updater and closes. While
// `softFailure` is 1, a network failure of the first phase is answered with 96 and the window
// repeats the check once on the second host.
//
// A launcher with built-in publisher keys also fetches launcher.manifest and uses launcher.gli
// and launcher.cab only when it vouches for them (release_check.h); it fetches both as their
// objects (object_path.h): launcher.cab is then downloaded into the temporary folder and moved
// into the game folder once checked. A launcher.manifest of an older release than the player
// accepted leaves the installed launcher.gli in force: no copy, no update, and the task posts 6. A refusal
// posts (32, kReleaseRefused), changes nothing in the game folder and is not retried on the second
// host. An unkeyed launcher checks nothing and says so once per run in the log.

// Fills the check record (the port is not kept: downloads always use port 80) and starts
// CheckLauncher on its own thread. Always returns 1.
int StartCheckLauncher(HWND window, const char* gameFolder, const char* tempFolder,
                       const char* gameName, const char* host, uint16_t port, const char* path,
                       const char* user, const char* password, uint32_t softFailure);

// The task's thread procedure; its argument is the check record. Returns 0.
DWORD WINAPI CheckLauncher(LPVOID record);

// Starts the updater "RazuRa.vte" of the game folder with the argument "launcher.cab" and
// returns at once; whether it started is not known here (the launcher closes all the same).
void RunLauncherUpdater();
