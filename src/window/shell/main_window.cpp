#include "src/window/shell/main_window.h"

#include <cstdlib>  // _splitpath
#include <cstring>

#include "src/core/codes/launcher_names.h"
#include "src/core/codes/resource_ids.h"
#include "src/core/log/launcher_log.h"
#include "src/messages/catalogue_texts.h"
#include "src/messages/font_face.h"
#include "src/messages/message_catalog.h"
#include <commctrl.h>

#include "src/core/base/path_join.h"
#include "src/core/codes/launcher_notify.h"
#include "src/helpers/system/path_folders.h"
#include "src/helpers/system/link_guard.h"
#include "src/helpers/system/temp_folder.h"
#include "src/protocol/launcher_settings.h"
#include "src/protocol/worker_params.h"
#include "src/window/shell/download_menu.h"
#include "src/window/shell/game_start.h"
#include "src/window/shell/launcher_flow.h"
#include "src/window/shell/player_speed_limit.h"
#include "src/window/skin/skin.h"

WindowGlobals gWindow{};

namespace {

// The launcher's own folder, without a trailing separator: it is the game folder too. Empty when
// the program's path does not fit (the system then hands out a cut one): every file the launcher
// names beside itself is then looked for nowhere rather than in a folder that is not its own.
void FindModuleFolder(char (&folder)[sizeof LauncherSettings::moduleFolder]) {
    char program[MAX_PATH] = {};
    const DWORD programLength = GetModuleFileNameA(gWindow.instance, program, sizeof program);
    folder[0] = '\0';
    if (programLength == 0 || programLength >= sizeof program) return;
    char drive[_MAX_DRIVE];
    char directory[_MAX_DIR];
    _splitpath(program, drive, directory, nullptr, nullptr);
    if (!JoinPath(folder, sizeof folder, "%s%s", drive, directory)) return;
    const size_t length = std::strlen(folder);
    if (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        folder[length - 1] = '\0';
}

BOOL SetUp(HWND window) {
    FindModuleFolder(gSettings.moduleFolder);
    SetCurrentDirectoryA(gSettings.moduleFolder);
    OpenLauncherLog();
    // The entry claimed the lock before the log could be opened; what it fell back to is told now.
    if (gWindow.instanceLock.InFallback())
        WriteLog("Instance >> No private namespace (0x%08x): a global mutex keeps others out",
                 static_cast<unsigned>(gWindow.instanceLock.NamespaceError()));

    char catalogue[MAX_PATH];
    MessageCatalog& messages = MessageCatalog::Instance();
    if (JoinStepPath("SetUp", catalogue, sizeof catalogue, "%s\\%s", gSettings.moduleFolder,
                     names::kCatalogue))
        messages.Load(catalogue);

    SetClassLongPtrA(window, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconA(gWindow.instance,
                                                          MAKEINTRESOURCEA(IDI_LAUNCHER))));
    SetWindowTextA(window, names::kGameTitle);
    SetDlgItemTextW(window, IDC_OK_BUTTON, messages.WideText(catalogue::kOkCaption));
    SetDlgItemTextW(window, IDC_CANCEL_BUTTON, messages.WideText(catalogue::kCancelCaption));
    gWindow.controlsFont.FitTo(window);
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    gWindow.mainWindow = window;
    LoadLauncherConfig();
    RestorePlayerSpeedLimit();
    BuildSkin(window);
    FitWindowToSkin(window);
    SetLauncherState(window, kStateChecking);
    // Nothing below the game folder leads elsewhere while the launcher writes there.
    GuardLinksBelow(gSettings.moduleFolder);
    // What cut runs left in the temporary path goes before this run makes its own folder.
    RemoveEarlierTempFolders();
    if (MakeTempFolder() == 0) {
        SetLauncherState(window, kStateFatalError);
        return TRUE;
    }
    SetTimer(window, kSpeedTimer, kSpeedSampleMilliseconds, nullptr);
    StartCheckLauncherTask(window, 1);
    return TRUE;
}

// Cancel asks the running task to stop; the task asks or stops and answers, and only then does
// the window close. Outside a cancellable task it closes the run at once.
void CancelOrClose(HWND window) {
    switch (gWindow.launcherState) {
        case kStateChecking:
            RequestCheckCancel();
            break;
        case kStateInstalling:
            RequestInstallCancel();
            break;
        case kStateUpdating:
            RequestUpdateCancel();
            break;
        default:
            CloseLauncher(window, 1);
            break;
    }
}

void OnCommand(HWND window, int controlId) {
    switch (controlId) {
        case IDC_OK_BUTTON:
            if (gWindow.launcherState != kStateAskInstall) break;
            SetLauncherState(window, kStateInstalling);
            StartInstallTask(window);
            break;
        case IDC_MINIMIZE_BUTTON:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case IDC_CANCEL_BUTTON:
        case IDC_CLOSE_BUTTON:
        case IDCANCEL:
            CancelOrClose(window);
            break;
    }
}

// A client point of a mouse message as the screen point that non-client messages carry.
LPARAM ScreenPoint(HWND window, LPARAM clientPoint) {
    POINT point = {static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
    ClientToScreen(window, &point);
    return MAKELPARAM(point.x, point.y);
}

}  // namespace

void CloseLauncher(HWND window, int deleteTempFolder) {
    if (deleteTempFolder != 0) DeleteTempFolder(window);
    gWindow.instance = nullptr;
    gWindow.instanceLock.Release();
    EndDialog(window, 0);
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return SetUp(window);
        case WM_PAINT:
            PaintSkin(window);
            return TRUE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            return DrawSkinButton(static_cast<int>(wParam), item->hDC, item->itemState);
        }
        case WM_COMMAND:
            OnCommand(window, LOWORD(wParam));
            return TRUE;
        case WM_TIMER:
            if (wParam == kReadyTimer) StartGame(window);
            if (wParam == kSpeedTimer)
                SampleDownloadSpeed(window, static_cast<double>(GetTickCount64()) / 1000.0);
            return TRUE;
        case WM_LBUTTONDOWN:
            // The window has no caption: the player drags it by any point of its surface.
            PostMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(window, lParam));
            if (gWindow.launcherState == kStateReady) StartGame(window);
            return TRUE;
        case WM_RBUTTONDOWN:
        case WM_KEYDOWN:
            if (gWindow.launcherState == kStateReady) StartGame(window);
            return TRUE;
        case WM_CONTEXTMENU:
            ShowDownloadMenu(window, lParam);
            return TRUE;
        case WM_LAUNCHER_NOTIFY:
            HandleLauncherNotify(window, static_cast<uint32_t>(wParam),
                                 static_cast<uintptr_t>(lParam));
            return TRUE;
    }
    return FALSE;
}
