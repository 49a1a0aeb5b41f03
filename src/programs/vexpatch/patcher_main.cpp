// vexpatch: installs the launcher it carries into the folder of an installed game.
#include <windows.h>

#include "src/programs/vexpatch/patch_steps.h"
#include "src/programs/vexpatch/patcher_dialog.h"
#include "src/programs/vexpatch/resource_ids.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    gPatcher.instance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_PATCHER), nullptr, PatcherDialogProc, 0);
    return 1;
}
