#pragma once

#include <cstdint>

// The speed limit each player chooses in the window's download menu, kept from run to run below
// HKEY_CURRENT_USER (names::kPlayerGameKey, value names::kSpeedLimitValue): the player's own
// choice, so one player's limit does not slow another's downloads. The pause is not kept: a
// new run is not paused.

// At the set-up, before the first task starts: the kept limit in force in gTransferPace, and
// no pause. A value that is not one of kSpeedSteps, or not a DWORD, is not taken (any program of
// the player's can write there): the run has no limit, and the log says why.
void RestorePlayerSpeedLimit();

// The player's choice: `kilobytesPerSecond` (one of kSpeedSteps, 0 for none) in force from now
// on and kept for the next runs.
void ChoosePlayerSpeedLimit(uint32_t kilobytesPerSecond);

// The limit in force, in kilobytes a second; 0 for none.
uint32_t SpeedLimitInForce();
