#pragma once

#include <windows.h>

#include "src/programs/vexpatch/patch_steps.h"

// How the player is told the outcome: a message box with caption "Vantorel". Tests replace it
// with a recorder; `icon` is MB_ICONERROR or MB_ICONINFORMATION.
using PatchNotice = void (*)(HWND owner, const char* text, UINT icon);
void SetPatchNotice(PatchNotice notice);

// Tells the player how the patch ended.
void ReportPatchOutcome(HWND owner, PatchOutcome outcome);

INT_PTR CALLBACK PatcherDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
