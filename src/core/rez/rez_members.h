#pragma once

#include <cstdint>
#include <functional>
#include <string>

class RezResource;

// Every member of an archive by the path it has when the archive is unpacked: its directories
// from the top, then "<name>.<type>", "\"-separated ("maps\level1.DAT" for a member of the top
// directory "maps"). The update and the release checks name archive members this way, with
// "game\" before it, as the version document lists them.
//
// Opens `archive` read-only and calls `visit` for each member (its bytes come from
// resource.LoadData(), released by UnloadData()). Returns false when the archive cannot be opened,
// when a directory or member name is not a safe file name, or when `visit` returns false (which
// also stops the walk).
using RezMemberVisit = std::function<bool(const std::string& path, uint32_t size,
                                          RezResource& resource)>;
bool WalkRezMembers(const char* archive, const RezMemberVisit& visit);
