#pragma once

#include <string>

// What the player reads is UTF-16, so that it shows whatever the system's code page; what the
// tasks hand the window (file names, paths, status texts, the game's name) stays in the ANSI code
// page, as the files, the registry and the log keep it. This is the one crossing between the two.
std::wstring WideFromAnsi(const char* text);
