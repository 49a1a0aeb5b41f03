#pragma once

#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

// Points the system's temporary path of this process, and of the processes it starts, at
// `folder` for the object's lifetime: the launcher makes its run folders there.
class TemporaryPath {
public:
    explicit TemporaryPath(const std::filesystem::path& folder) {
        for (int i = 0; i < 2; ++i) {
            had_[i] = GetEnvironmentVariableA(kNames[i], saved_[i], MAX_PATH) != 0;
            SetEnvironmentVariableA(kNames[i], folder.string().c_str());
        }
    }
    ~TemporaryPath() {
        for (int i = 0; i < 2; ++i)
            SetEnvironmentVariableA(kNames[i], had_[i] ? saved_[i] : nullptr);
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

private:
    static constexpr const char* kNames[2] = {"TMP", "TEMP"};
    char saved_[2][MAX_PATH] = {};
    bool had_[2] = {};
};

// The names in `folder` shaped like the launcher's run folders: 8 letters from a to x.
inline std::set<std::string> RunFolderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool shaped = name.size() == 8;
        for (const char letter : name) shaped &= letter >= 'a' && letter <= 'x';
        if (shaped) names.insert(name);
    }
    return names;
}
