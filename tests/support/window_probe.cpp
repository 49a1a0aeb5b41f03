// Prints what the visible windows of the Wine session show, for the end-to-end tests that drive
// the launcher from outside (they cannot read a dialog's texts through X):
//   window<TAB><handle><TAB><class><TAB><title>
//   control<TAB><id><TAB><shown><TAB><class><TAB><text>   (each child of the window above;
//                                                     shown is 1 for a visible control, else 0)
// Texts are the ANSI texts the controls hold, line ends shown as "\n".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Printable(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r') continue;
        if (*c == '\n') {
            out += "\\n";
        } else if (*c == '\t') {
            out += ' ';
        } else {
            out += *c;
        }
    }
    return out;
}

std::string TextOf(HWND window) {
    // WM_GETTEXT rather than GetWindowText: it also reads controls of other processes.
    char text[4096] = {};
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    return Printable(text);
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    std::printf("control\t%d\t%d\t%s\t%s\n", GetDlgCtrlID(control),
                IsWindowVisible(control) ? 1 : 0, ClassOf(control).c_str(), TextOf(control).c_str());
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    std::printf("window\t%p\t%s\t%s\n", static_cast<void*>(window), ClassOf(window).c_str(),
                TextOf(window).c_str());
    EnumChildWindows(window, PrintControl, 0);
    return TRUE;
}

}  // namespace

int main() {
    EnumWindows(PrintWindow, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
