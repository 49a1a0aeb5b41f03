#pragma once

#include <vector>

#include "src/core/release/release_manifest.h"

// The publisher's public keys built into this program (the RCDATA resource "PUBLISHER_KEYS" of
// the program's own module), read once. Any of them may sign a release, so that a key can be
// replaced over two launcher versions. A program built without the resource is unkeyed: it
// checks no release (and says so in its log).
const std::vector<PublisherKey>& BuiltInPublisherKeys();
bool LauncherIsKeyed();

// The lowest release sequence this program accepts, built in beside its keys (the RCDATA
// resource "SEQUENCE_FLOOR", a decimal as the manifest writes it): what holds when the player's
// record of the highest one accepted is missing or damaged. 0 without the resource; a resource
// that does not read as a sequence number accepts no release at all.
uint64_t BuiltInSequenceFloor();
