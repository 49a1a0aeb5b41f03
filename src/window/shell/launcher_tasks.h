#pragma once

#include <windows.h>

#include <cstdint>

// The operations by which the window starts each task of a run and hands over to the launcher's
// updater. The window calls them only through this table, so that a test can drive the window's
// flow with its own notifications while no real task runs.
using StartTaskFunction = int (*)(HWND window, const char* gameFolder, const char* tempFolder,
                                  const char* gameName, const char* host, uint16_t port,
                                  const char* path, const char* user, const char* password);
using StartCheckLauncherFunction = int (*)(HWND window, const char* gameFolder,
                                           const char* tempFolder, const char* gameName,
                                           const char* host, uint16_t port, const char* path,
                                           const char* user, const char* password,
                                           uint32_t softFailure);

using StartUpdateGameFunction = int (*)(HWND window, const char* gameFolder,
                                        const char* tempFolder, const char* gameName,
                                        const char* host, uint16_t port, const char* path,
                                        const char* user, const char* password,
                                        uint32_t transfers);

struct LauncherTasks {
    StartCheckLauncherFunction startCheckLauncher;
    StartTaskFunction startCheckVersion;
    StartTaskFunction startInstallGame;
    StartUpdateGameFunction startUpdateGame;
    void (*runLauncherUpdater)();
};

// The real tasks, unless a test has put others in.
extern LauncherTasks gLauncherTasks;
