#pragma once

#include <windows.h>

// The end of a run in the ready state: the game program of the game folder is started with its
// command line and the launcher closes. Without the version information's GAME_INFO the player
// is told and nothing starts. Stops the ready timer first, so it runs once per run; ends the
// dialog in every case.
// A launcher with built-in publisher keys starts the program only when InstalledProgramMatches;
// otherwise it shows the error report of a refused release (32, kReleaseRefused) and closes.
void StartGame(HWND window);

// Whether `program`, a path in the game folder (gSettings.moduleFolder), is the installed file
// that the game folder's game.manifest lists, by size and SHA-256; the manifest is read and its
// signature checked anew. A mismatch is logged as a refused release.
bool InstalledProgramMatches(const char* program);
