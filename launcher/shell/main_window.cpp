/*
 * Runs the launcher's main dialog. WM_INITDIALOG finds the module folder, makes it the current
 * directory, opens the log and loads the message catalogue, icon, captions, configuration and
 * skin, then shows the checking state. Painting and owner-drawn buttons go to the skin. Cancel,
 * Close and Escape end the dialog through CloseLauncher. gWindow holds the instance, main window,
 * state and instance mutex shared with the rest of the launcher.
 */
#include "launcher/shell/main_window.h"

#include <cstdio>
#include <cstdlib>  // _splitpath
#include <cstring>

#include "launcher/messages/launcher_log.h"
#include "launcher/messages/message_catalog.h"
#include "launcher/resources/resource.h"
#include "launcher/shell/launcher_settings.h"
#include "launcher/skin/skin.h"

WindowGlobals gWindow{};

namespace {

constexpr char kWindowTitle[] = "Vantorel";
constexpr char kCatalogueFile[] = "lcmsg.gli";
// Catalogue indexes of the two button captions (MSG_59 and MSG_60).
constexpr uint32_t kOkCaption = 58;
constexpr uint32_t kCancelCaption = 59;

// The launcher's own folder, without a trailing separator: it is the game folder too.
void FindModuleFolder(char (&folder)[sizeof LauncherSettings::moduleFolder]) {
    char program[MAX_PATH] = {};
    // program is zero-filled, so a failed call leaves an empty path.
    GetModuleFileNameA(gWindow.instance, program, sizeof program);
    char drive[_MAX_DRIVE];
    char directory[_MAX_DIR];
    _splitpath(program, drive, directory, nullptr, nullptr);
    std::snprintf(folder, sizeof folder, "%s%s", drive, directory);
    const size_t length = std::strlen(folder);
    // For example, "C:\Game\launcher.exe" splits into "C:" and "\Game\", and dropping the final
    // separator gives "C:\Game", ready for "%s\\%s" joins.
    if (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        folder[length - 1] = '\0';
}

// Catalogue indexes of the checking state's two status lines (MSG_7 and MSG_14).
constexpr uint32_t kCheckingText = 6;
constexpr uint32_t kPleaseWaitText = 13;

// The checking state's look: both status lines and the bar, Cancel without OK.
void ShowCheckingState(HWND window) {
    const MessageCatalog& messages = MessageCatalog::Instance();
    gSkin.statusLine1.SetVisible(window, 1);
    gSkin.statusLine2.SetVisible(window, 1);
    gSkin.progressBar.SetVisible(window, 1);
    const HWND ok = GetDlgItem(window, IDC_OK_BUTTON);
    // Hidden and disabled, so neither a click nor the keyboard reaches OK while checking.
    ShowWindow(ok, SW_HIDE);
    EnableWindow(ok, FALSE);
    gSkin.statusLine1.SetText(window, messages.Text(kCheckingText));
    gSkin.statusLine2.SetText(window, messages.Text(kPleaseWaitText));
}

BOOL SetUp(HWND window) {
    FindModuleFolder(gSettings.moduleFolder);
    // Done before the log opens, so files opened by relative name land in the game folder.
    SetCurrentDirectoryA(gSettings.moduleFolder);
    OpenLauncherLog();

    char catalogue[MAX_PATH];
    std::snprintf(catalogue, sizeof catalogue, "%s\\%s", gSettings.moduleFolder, kCatalogueFile);
    MessageCatalog& messages = MessageCatalog::Instance();
    // Loaded before the captions and status texts below read from it.
    messages.Load(catalogue);

    SetClassLongPtrA(window, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconA(gWindow.instance,
                                                          MAKEINTRESOURCEA(IDI_LAUNCHER))));
    SetWindowTextA(window, kWindowTitle);
    SetDlgItemTextA(window, IDC_OK_BUTTON, messages.Text(kOkCaption));
    SetDlgItemTextA(window, IDC_CANCEL_BUTTON, messages.Text(kCancelCaption));
    gWindow.mainWindow = window;
    LoadLauncherConfig();
    BuildSkin(window);
    gWindow.launcherState = kStateChecking;
    ShowCheckingState(window);
    return TRUE;
}

void OnCommand(HWND window, int controlId) {
    switch (controlId) {
        case IDC_MINIMIZE_BUTTON:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case IDC_CANCEL_BUTTON:
        case IDC_CLOSE_BUTTON:
        case IDCANCEL:
            // Every way of dismissing the window ends the dialog.
            CloseLauncher(window, 1);
            break;
    }
}

}  // namespace

// Clears the instance, closes the instance mutex through Reset and ends the dialog with 0.
void CloseLauncher(HWND window, int /*deleteTempFolder*/) {
    gWindow.instance = nullptr;
    gWindow.instanceMutex.Reset();
    EndDialog(window, 0);
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // Returning TRUE lets the dialog manager set the default focus.
            return SetUp(window);
        case WM_PAINT:
            PaintSkin(window);
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // wParam is the owner-drawn control's id; the skin draws into the item's DC according
            // to its state.
            return DrawSkinButton(static_cast<int>(wParam), item->hDC, item->itemState);
        }
        case WM_COMMAND:
            OnCommand(window, LOWORD(wParam));
            return TRUE;
    }
    // Unhandled messages return FALSE, leaving them to the default dialog handling.
    return FALSE;
}
