#pragma once

#include <cstddef>

// The game's command line: its program in the game folder, the service, the lobby server and
// its port. `executable` is GAME_INFO's EXECUTABLE from the downloaded version information.
// Returns the length written to `commandLine`, or 0 when it does not fit.
size_t ComposeGameCommandLine(const char* executable, char* commandLine, size_t size);

// The default program when the version information names none, or one that could reach outside
// the game folder or add arguments.
inline constexpr char kDefaultGameProgram[] = "Vantorel.exe";
