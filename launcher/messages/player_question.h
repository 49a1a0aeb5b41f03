#pragma once

#include <windows.h>

// Every question the launcher puts to the player (stop the installation? install anyway? retry
// the update?) is a message box shown through AskPlayer, so that a test can answer in the
// player's place. Returns what MessageBoxA returns (IDYES, IDNO, ...). Callable from any thread;
// the tasks ask from their own thread with the launcher window as owner.
int AskPlayer(HWND owner, const char* text, const char* caption, UINT style);

// Who answers. The default shows the real message box. Tests install their own and put the
// default back afterwards; installing is not synchronised with running questions, so do it
// while no task runs. Returns the one installed before.
using PlayerAnswerer = int (*)(HWND owner, const char* text, const char* caption, UINT style);
PlayerAnswerer SetPlayerAnswerer(PlayerAnswerer answerer);
