#pragma once

// The player's launch parameter string is the hand-over to the game, which reads it from
// HKEY_LOCAL_MACHINE\Software\Ostrelle\Vantorel, value "C_Param". It is stored whole, exactly as
// received. Returns 1 when stored, 0 for an empty text or any registry failure.
int StoreLaunchParameters(const char* text);
