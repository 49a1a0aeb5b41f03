// Holds the Wine session's desktop for as long as the session lives (tools/lib/wine-session.sh
// starts it when VEX_DESKTOP_KEEPER names it; the session's end stops it).
//
// Wine closes a desktop a moment after the last program that uses it has ended, and the next
// program with a window starts it again. That new desktop's start-up waits on Wine's RPC service
// for up to half a minute at times, and a launcher that opens its window meanwhile answers
// nothing: a test that presses Esc then times out. Tests end their programs one after another,
// so without a user of its own the desktop would close and start again between most of them.
#include <windows.h>

int main() {
    // Becomes a user of the desktop (and starts it if it is not up yet), without a window that
    // a test could meet.
    if (GetDesktopWindow() == nullptr) return 1;
    Sleep(INFINITE);
    return 0;
}
