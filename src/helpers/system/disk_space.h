#pragma once

#include <cstdint>

// How much room the full installation has: the bytes free to this user on the drive whose root
// is `root` ("C:\"). Returns 1 with `bytesFree` set, or 0 when the figure cannot be had (no such
// drive, a network path, a failing call).
int MeasureFreeSpace(const char* root, uint64_t* bytesFree);

// Who measures. The default asks the system (GetDiskFreeSpaceExA); a test installs its own
// figure, because a real disk cannot be made to hold exactly so much free space, and puts the
// default back (null) afterwards. Install while no task runs. Returns the one installed before.
using FreeSpaceMeter = int (*)(const char* root, uint64_t* bytesFree);
FreeSpaceMeter SetFreeSpaceMeter(FreeSpaceMeter meter);
