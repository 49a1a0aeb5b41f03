/*
 * Runs the patcher's dialog and tells the player how a patch ended. Pressing the patch button
 * calls RunPatch, hands its outcome to ReportPatchOutcome and then ends the dialog, while cancel
 * or Esc end it without patching. Each outcome is shown through currentNotice, a function pointer
 * that starts as a message box captioned with the game title and that SetPatchNotice can replace.
 */
#include "src/programs/vexpatch/patcher_dialog.h"

#include "src/core/codes/launcher_names.h"
#include "src/programs/vexpatch/resource_ids.h"

namespace {

void ShowMessageBox(HWND owner, const char* text, UINT icon) {
    MessageBoxA(owner, text, names::kGameTitle, MB_OK | icon);
}

PatchNotice currentNotice = ShowMessageBox;

}  // namespace

// A null argument puts the message box back, so currentNotice is never null when
// ReportPatchOutcome calls it.
void SetPatchNotice(PatchNotice notice) { currentNotice = notice != nullptr ? notice : ShowMessageBox; }

void ReportPatchOutcome(HWND owner, PatchOutcome outcome) {
    switch (outcome) {
        case PatchOutcome::NotInstalled:
            currentNotice(owner,
                          "Do not have a Vantorel Client on you computer.\r\n\r\n"
                          "After install the Vantorel Client, please try again.",
                          MB_ICONERROR);
            break;
        case PatchOutcome::Failed:
            currentNotice(owner,
                          "During the patch, an error occurs. \r\n\r\nProgram has been closed.",
                          MB_ICONERROR);
            break;
        case PatchOutcome::Done:
            currentNotice(owner, "Patch has been done perfectly.", MB_ICONINFORMATION);
            break;
    }
}

INT_PTR CALLBACK PatcherDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            gPatcher.dialog = dialog;
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(dialog, &paint);
            EndPaint(dialog, &paint);
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CANCEL_BUTTON:
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_PATCH_BUTTON:
                    ReportPatchOutcome(dialog, RunPatch());
                    // The dialog ends only after the notice call has returned, so the player sees
                    // the outcome before the patcher exits.
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}
