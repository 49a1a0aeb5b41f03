#pragma once

#include <windows.h>

#include "src/protocol/worker_params.h"

// Every question the launcher puts to the player (stop the installation? install anyway? retry
// the update?) is a message box shown through AskPlayer, so that a test can answer in the
// player's place. Returns what MessageBoxW returns (IDYES, IDNO, ...). Callable from any thread;
// the tasks ask from their own thread with the launcher window as owner.
//
// The texts are UTF-16 (the catalogue's WideText): in the system's ANSI code page a Japanese
// question would read "?????" on any system whose language is not Japanese.
int AskPlayer(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

// Who answers. The default shows the real message box. Tests install their own and put the
// default back afterwards; installing is not synchronised with running questions, so do it
// while no task runs. Returns the one installed before.
using PlayerAnswerer = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption,
                               UINT style);
PlayerAnswerer SetPlayerAnswerer(PlayerAnswerer answerer);

// The stop question, put when the player has pressed Cancel during a task: true when the player
// confirms, and the flag then stays up so that the task reports the stop; on No the flag goes
// down and the task carries on. Without a raised flag nothing is asked (false). The downloader,
// the cabinet extractor and the update ask it with the same catalogue text; `caption` is theirs.
bool PlayerConfirmsStop(CancelFlag* flag, HWND owner, const wchar_t* caption);
