#pragma once

#include "src/core/release/version_info_document.h"

// The two process-wide documents. Created on first use, destroyed at process exit. They carry no
// lock: the launcher's flow hands them from the version check to the update to the game start,
// one user at a time.

// gvi.dat of the game folder: what is installed.
VersionInfoDocument& InstalledVersionInfo();
// gvi.dat as just downloaded into the temporary folder: what should be installed.
VersionInfoDocument& LatestVersionInfo();
