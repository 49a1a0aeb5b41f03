#pragma once

#include <windows.h>

// The end of a run in the ready state: the game program of the game folder is started with its
// command line and the launcher closes. Without the version information's GAME_INFO the player
// is told and nothing starts. Stops the ready timer first, so it runs once per run; ends the
// dialog in every case.
void StartGame(HWND window);
