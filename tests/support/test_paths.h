#pragma once

#include <string>

// Where the tests find the project's files and this build's programs. Under Wine the host's paths
// are reached through drive Z:.
std::string SourcePath(const std::string& relative);  // e.g. "launcher/resources/launcher.gli"
std::string BuildPath(const std::string& relative);   // e.g. "vexlaunch.exe"

// Turns a host path ("/work/build/x.exe") into one that the program can open.
std::string HostPath(const std::string& hostPath);
