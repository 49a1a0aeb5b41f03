// vexpatch: installs the launcher it carries into the folder of an installed game.
#include <windows.h>

#include "patcher/patch_steps.h"
#include "patcher/patcher_dialog.h"
#include "patcher/resources/resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    gPatcher.instance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PATCHER), nullptr, PatcherDialogProc, 0);
    return 1;
}
