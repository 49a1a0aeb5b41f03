#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "src/core/base/handles_win32.h"
#include "src/core/progress/progress_meter.h"
#include "src/helpers/system/instance_lock.h"
#include "src/messages/font_face.h"

// The launcher's one window (dialog 101) and the globals its thread owns.
struct WindowGlobals {
    HINSTANCE instance;          // set by the program entry before the dialog is created
    HWND mainWindow;             // the dialog, once set up; owner of every message box
    InstanceLock instanceLock;   // keeps a second launcher out; released when the run ends
    DialogFont controlsFont;     // the controls' font where the system lacks the template's
    uint32_t launcherState;      // what the launcher is doing now, 1 to 8
    ProgressMeter progress;      // the task's piece of work, as its posts report it
    float progressFraction;      // what the bar shows of it
    std::wstring taskText;       // the task's last text (code 11): status line 2 shows it
};

extern WindowGlobals gWindow;

// Launcher states: what the launcher is doing, and so what Cancel means.
enum LauncherState : uint32_t {
    kStateAskInstall = 1,
    kStateChecking = 2,
    kStateInstalling = 3,
    kStateUpdating = 4,
    kStateBusy = 5,
    kStateClosing = 6,
    kStateFatalError = 7,
    kStateReady = 8,
};

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Ends the run: releases the single-instance mutex and ends the dialog.
void CloseLauncher(HWND window, int deleteTempFolder);
