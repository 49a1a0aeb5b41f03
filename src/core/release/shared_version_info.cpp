/*
 * Each accessor returns its own function-local static document, built on its first call.
 */
#include "src/core/release/shared_version_info.h"

VersionInfoDocument& InstalledVersionInfo() {
    static VersionInfoDocument document;
    return document;
}

VersionInfoDocument& LatestVersionInfo() {
    static VersionInfoDocument document;
    return document;
}
