#pragma once

#include <filesystem>
#include <string>

// Where the tests find the project's files and this build's programs. Under Wine the host's paths
// are reached through drive Z:.
std::string SourcePath(const std::string& relative);  // e.g. "src/programs/vexlaunch/launcher.gli"
std::string BuildPath(const std::string& relative);   // e.g. "vexlaunch.exe"

// Turns a host path ("/work/build/x.exe") into one that the program can open.
std::string HostPath(const std::string& hostPath);

#ifdef _WIN32
// The other way, under Wine: the host's (Linux) name of a Windows path, for host programs that the
// tests start; empty when there is none.
std::string UnixNameOf(const std::filesystem::path& path);
#endif
