#pragma once

#include <windows.h>

#include "src/core/base/handles_win32.h"

// A file the launcher has checked and is about to use (a downloaded cabinet before it is
// extracted, the game's program before it is started), held open for reading and shared for
// reading alone: until the hold ends nobody can write, replace, rename or delete it, so what is
// used is what was checked. The check itself reads the file while it is held.
class HeldFile {
public:
    HeldFile() = default;

    // Holds the file at `path`. False, holding nothing, when it is missing, is a link, or is open
    // for writing or deleting elsewhere (whoever has it open so could still change it).
    bool Hold(const char* path);
    void Release() { file_.Reset(); }
    bool IsHeld() const { return static_cast<bool>(file_); }

private:
    UniqueFile file_;
};
