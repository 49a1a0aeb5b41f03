#include "tests/support/test_paths.h"

std::string HostPath(const std::string& hostPath) {
#ifdef _WIN32
    if (hostPath.empty() || hostPath[0] != '/') return hostPath;
    std::string path = "Z:" + hostPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
#else
    return hostPath;
#endif
}

std::string SourcePath(const std::string& relative) {
    return HostPath(std::string(VEX_SOURCE_DIR) + "/" + relative);
}

std::string BuildPath(const std::string& relative) {
    return HostPath(std::string(VEX_BUILD_DIR) + "/" + relative);
}
