#pragma once

#include <cstddef>

#include "src/core/release/release_manifest.h"

// Where a keyed launcher fetches a file of a signed release: the host keeps every download of a
// release as an object named by its SHA-256, which never changes once written, so any cache
// between the host and the player may keep it for as long as it likes:
//
//   <host path>/<game>_objects/<first two hex digits>/<64 lowercase hex digits>
//
// The host path is the folder that also holds launcher.manifest and <game>_patch/; <game> is
// the game's name on the host. The manifests name nothing but the hash: they gain no line, so
// the keyed launchers already in players' hands still read them.

// Composes the object path of `file` into `out` (`size` bytes with the terminator). False, with
// `out` empty, when it does not fit.
bool ObjectPath(const char* hostPath, const char* game, const ManifestFile& file, char* out,
                size_t size);
