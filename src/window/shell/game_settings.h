#pragma once

// The game's settings generation. The version information publishes a FORCESETTING number in
// GAME_INFO; when it is greater than the one recorded in the registry (HKEY_LOCAL_MACHINE
// Software\Ostrelle\<cdnGameName>, value "ForceSetting"), the game's display configuration and
// player profile are deleted, so that the game makes new ones, and the number is recorded. Runs
// on the window thread once the game is known to be current.
void WriteGameSettings();
