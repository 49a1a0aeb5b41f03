#pragma once

// A release signed the publisher's way for the tests of a keyed launcher: the test names the
// manifest's header lines and entries (with the files whose bytes they vouch for) and
// sign_release.py hashes them and signs them with the build's test key, so that the hashes the
// launcher compares come from another implementation than its own.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/test_paths.h"

class SignedRelease {
public:
    // The build's test key pair (its public half is built into keyed test programs).
    static std::filesystem::path PublisherKey() { return BuildPath("test-keys/publisher.pem"); }
    static std::filesystem::path OtherKey() { return BuildPath("test-keys/other.pem"); }

    SignedRelease& Line(const std::string& text) { return Add("line\t" + text); }
    // Packs every file below `folder` into `cabinet` (gcab), before the entries after it.
    SignedRelease& Cabinet(const std::filesystem::path& cabinet,
                           const std::filesystem::path& folder) {
        return Add("cabinet\t" + UnixNameOf(cabinet) + "\t" + UnixNameOf(folder));
    }
    SignedRelease& Download(const std::string& name, const std::filesystem::path& file) {
        return Add("download\t" + name + "\t" + UnixNameOf(file));
    }
    SignedRelease& Installed(const std::string& name, const std::filesystem::path& file) {
        return Add("installed\t" + name + "\t" + UnixNameOf(file));
    }
    // An installed entry for bytes the test names.
    SignedRelease& InstalledBytes(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = work_.Path() / ("content" + std::to_string(++files_));
        std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
        return Installed(name, file);
    }

    // Signs with `key`; the whole manifest, or empty when the signer failed (its reason then
    // goes to `failure`).
    std::string Sign(const std::filesystem::path& key = PublisherKey(),
                     std::string* failure = nullptr) {
        const std::filesystem::path listing = work_.Path() / "listing.txt";
        const std::filesystem::path out = work_.Path() / ("manifest" + std::to_string(++files_));
        std::ofstream(listing, std::ios::binary) << listing_;
        std::string command =
            "/usr/bin/python3 \"" + UnixNameOf(SourcePath("tests/support/sign_release.py")) +
            "\" \"" + UnixNameOf(key) + "\" \"" + UnixNameOf(listing) + "\" \"" + UnixNameOf(out) +
            "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info))
            return {};
        // Wine hands a Linux program no handle worth waiting on: the signer's output tells.
        if (info.hThread != nullptr) CloseHandle(info.hThread);
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        std::error_code ignored;
        const ULONGLONG deadline = GetTickCount64() + 60000;
        std::filesystem::path failed = out;
        failed += ".failed";
        while (!std::filesystem::exists(out, ignored)) {
            if (std::filesystem::exists(failed, ignored) || GetTickCount64() >= deadline) {
                if (failure != nullptr) *failure = ReadFileBytes(failed);
                return {};
            }
            Sleep(20);
        }
        return ReadFileBytes(out);
    }

private:
    SignedRelease& Add(const std::string& line) {
        listing_ += line + "\n";
        return *this;
    }

    ScratchFolder work_;
    std::string listing_;
    int files_ = 0;
};
