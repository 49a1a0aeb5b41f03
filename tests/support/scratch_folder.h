#pragma once

#include <filesystem>
#include <string>

// A fresh, empty folder for one test, removed again afterwards. Optionally made the current
// directory for the test's lifetime, for code that works relative to it (the log, the launcher).
class ScratchFolder {
public:
    enum class Enter { No, Yes };

    explicit ScratchFolder(Enter enter = Enter::No);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Whole contents of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
// `text` as UTF-16LE with a byte-order mark, as the launcher's catalogue is kept (characters of
// the Basic Multilingual Plane only).
void WriteUtf16File(const std::filesystem::path& file, const std::wstring& text);
