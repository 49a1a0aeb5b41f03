#pragma once

#include <vector>

#include "src/core/release/release_manifest.h"

// The publisher's public keys built into this program (the RCDATA resource "PUBLISHER_KEYS" of
// the program's own module), read once. Any of them may sign a release, so that a key can be
// replaced over two launcher versions. A program built without the resource is unkeyed: it
// checks no release (and says so in its log).
const std::vector<PublisherKey>& BuiltInPublisherKeys();
bool LauncherIsKeyed();
