#pragma once

#include <windows.h>

// The patcher's work: writing the carried launcher files into the installed game's folder and
// recording the game's run-file name for the publisher.

struct PatcherState {
    HINSTANCE instance;     // module that carries the files
    HWND dialog;
    char gameFolder[260];   // "DestDir", written by the game's installer
    char runFileName[260];  // "RunFileName", at most 250 bytes
    char targetPath[260];   // the file being written
};

extern PatcherState gPatcher;

// Writes the carried resource `id` (type "PatchFiles") to `targetPath`, replacing any file there.
int WriteCarriedFile(int id, const char* targetPath);
int ReadGameFolder();
int ReadRunFileName();
int WriteExecutableValue();

// How a patch ended, and so which box the player sees.
enum class PatchOutcome { NotInstalled, Failed, Done };

// Runs the whole patch (the player pressed "Patch"). The first failing step stops it; files
// written before it stay written.
PatchOutcome RunPatch();
