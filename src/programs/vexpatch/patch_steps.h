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

// Writes the carried resource `id` (type "PatchFiles") beside `targetPath` and moves it over any
// file there: a cut leaves the old file or the new one whole, never a part.
int WriteCarriedFile(int id, const char* targetPath);

// Test seam for a write cut part-way (a full disk, a kill): asked before each piece of a carried
// file is written, with the bytes written so far; true fails the write there. None by default.
using CarriedWriteFault = bool (*)(const char* targetPath, DWORD writtenSoFar);
void SetCarriedWriteFault(CarriedWriteFault fault);
// Reads "DestDir"; 0 (and an empty game folder) when it is missing, unreadable or no absolute
// folder (see IsAbsoluteFolder): the game then counts as not installed.
int ReadGameFolder();
int ReadRunFileName();
int WriteExecutableValue();

// Whether `folder` names the same folder wherever the patcher is started from: a drive with its
// root ("C:\Games\Vantorel"; or "D:", the root of a drive as the installer records it, without
// the trailing backslash) or a share ("\\server\share..."). "" would mean the root of the
// current drive, "Vantorel" or "C:Vantorel" a folder below the current one.
bool IsAbsoluteFolder(const char* folder);

// How a patch ended, and so which box the player sees.
enum class PatchOutcome { NotInstalled, Failed, Done };

// Runs the whole patch (the player pressed "Patch"). The first failing step stops it; files
// written before it stay written.
PatchOutcome RunPatch();
