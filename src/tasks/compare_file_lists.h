#pragma once

#include <string>
#include <vector>

#include "src/core/release/version_info_document.h"
#include "src/core/release/version_info_section.h"
#include "src/protocol/worker_params.h"

// Plans an update of one file list. Before the call every latest entry is marked 2 (fetch) and
// every installed one 1 (remove); afterwards a latest file stays marked 2 when it is new, its
// stamp changed, or (a plain file) it is missing from the game folder, and an installed file
// stays marked 1 when the latest list no longer names it. When the latest section is an archive
// that is missing from the game folder, its installed section is dropped from `installedDocument`
// (the document that holds `installed`), so that the whole archive is built from downloads alone.
// Returns 0 when either section is missing (nothing marked), else 1.
int CompareFileLists(VersionInfoDocument& installedDocument, VersionInfoSection* installed,
                     VersionInfoSection* latest, const WorkerParams& record);

// The repair: a latest file still marked 0 (keep) whose installed name (its name from the third
// character, less ".cab") is in `damaged` (the start-up check found it missing or not as the
// installed manifest lists it) is marked 2 (fetch), as if its stamp had changed. Names compare
// without regard to case. Returns how many were marked.
int MarkDamagedFiles(VersionInfoSection* latest, const std::vector<std::string>& damaged);
