#pragma once

#include <string>

// Folder links (junctions and symbolic links) for tests of code that must never follow one.
// Windows makes a junction from Windows code; Wine cannot, but it presents a host symbolic link to
// a folder as a directory reparse point, which is what the launcher meets there.

bool RunningUnderWine();

// True for a path that is a reparse point (a junction or a symbolic link).
bool IsLink(const std::string& path);

// Makes `link` point at the folder `target`: a junction on Windows, else a host symbolic link
// under Wine. Returns whether a link is there afterwards.
bool MakeFolderLink(const std::string& link, const std::string& target);

// Removes the link itself (never what it points at), from Windows code or through the host.
void RemoveLink(const std::string& link);
