#pragma once

// Signed releases as a keyed launcher meets them: manifests written and signed the way the
// publisher's tool does (openssl, with the build's test key pair), the registry key that keeps the
// highest sequence accepted, and the game folder compared byte for byte before and after a run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/helpers/trust/publisher_keys.h"
#include "src/helpers/trust/sha256_file.h"
#include "src/protocol/launcher_settings.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/test_registry.h"

namespace release_test {

namespace fs = std::filesystem;

// The game's name on the host for these tests, and the registry key of that name.
inline constexpr char kGame[] = "vt-release-test";
inline constexpr char kKey[] = "Software\\Ostrelle\\vt-release-test";
// Unix seconds: 2026-12-16 (signed), 2001 (long expired), 2100 (far ahead).
inline constexpr uint64_t kSignedAt = 1797465600;
inline constexpr uint64_t kLongAgo = 1000000000;
inline constexpr uint64_t kFarAhead = 4102444800;

struct Entry {
    std::string name;
    std::string bytes;
};

struct ReleaseContent {
    const char* kind = "game";
    uint64_t sequence = 5;
    int64_t version = 1050;
    uint64_t expires = 0;  // 0: none
    std::vector<Entry> downloads;
    std::vector<Entry> installed;
};

inline std::string Sha256Hex(const std::string& bytes) {
    Sha256Digest digest{};
    EXPECT_TRUE(HashBytes(bytes.data(), bytes.size(), &digest));
    std::string hex;
    char pair[3];
    for (uint8_t byte : digest.bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// A launcher.gli of that version on the test host.
inline std::string LauncherConfig(int version) {
    return "[LAUNCHER]\r\nVERSION=" + std::to_string(version) +
           "\r\nCDN1=127.0.0.1\r\nPATH1=vt\r\n";
}

// The launcher's own release: its launcher.gli and launcher.cab.
inline ReleaseContent LauncherRelease(uint64_t sequence, int version, const std::string& config,
                                      const std::string& package) {
    ReleaseContent release;
    release.kind = "launcher";
    release.sequence = sequence;
    release.version = version;
    release.downloads = {{"launcher.gli", config}, {"launcher.cab", package}};
    return release;
}

// Every line before the signature.
inline std::string ManifestBody(const ReleaseContent& release) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "vexlaunch manifest 1\nkind %s\nsequence %" PRIu64 "\nversion %" PRId64
                  "\nsigned %" PRIu64 "\n",
                  release.kind, release.sequence, release.version, kSignedAt);
    std::string body = text;
    if (release.expires != 0) body += "expires " + std::to_string(release.expires) + "\n";
    for (const Entry& e : release.downloads)
        body += "download " + Sha256Hex(e.bytes) + " " + std::to_string(e.bytes.size()) + " " +
                e.name + "\n";
    for (const Entry& e : release.installed)
        body += "installed " + Sha256Hex(e.bytes) + " " + std::to_string(e.bytes.size()) + " " +
                e.name + "\n";
    return body;
}

// The whole manifest, signed with the build's test key `key` ("publisher.pem", or "other.pem",
// which the launcher does not carry). The host's python signs, in the current folder.
inline std::string SignManifest(const std::string& body, const char* key = "publisher.pem") {
    static int serial = 0;
    const fs::path bodyFile = fs::absolute("sign-" + std::to_string(++serial) + ".body");
    const fs::path signedFile = fs::path(bodyFile).replace_extension(".signed");
    WriteFileBytes(bodyFile, body);
    std::string command = "/usr/bin/python3 \"" +
                          UnixNameOf(SourcePath("tests/support/sign_manifest.py")) + "\" \"" +
                          UnixNameOf(BuildPath(std::string("test-keys/") + key)) + "\" \"" +
                          UnixNameOf(bodyFile) + "\" \"" + UnixNameOf(signedFile) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        ADD_FAILURE() << "cannot start " << command;
        return body;
    }
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    // Wine gives no usable handle of a Linux process: the signed file appears whole when done.
    for (int i = 0; i < 500 && !fs::exists(signedFile); ++i) Sleep(20);
    const std::string manifest = ReadFileBytes(signedFile);
    EXPECT_FALSE(manifest.empty()) << "not signed: " << command;
    return manifest;
}

inline std::string Sign(const ReleaseContent& release, const char* key = "publisher.pem") {
    return SignManifest(ManifestBody(release), key);
}

// The same bytes with the one at `position` changed into another digit-like byte, so that a text
// still parses and only its content is wrong.
inline std::string OneByteChanged(std::string bytes, size_t position) {
    bytes[position] = bytes[position] == '1' ? '2' : '1';
    return bytes;
}

// Every file below `folder`, by its path from there, with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
        else
            files[fs::relative(entry.path(), folder).string() + "\\"] = "";
    }
    return files;
}

// A task run by a keyed launcher, with this test's registry key fresh.
class ReleaseTest : public TaskRunTest {
protected:
    void SetUp() override {
        TaskRunTest::SetUp();
        ASSERT_TRUE(LauncherIsKeyed()) << "this program must carry the test publisher keys";
        std::snprintf(gSettings.cdnGameName, sizeof gSettings.cdnGameName, "%s", kGame);
        test_registry::DeleteKey(kKey);
        CreateDirectoryA(game_.c_str(), nullptr);
    }
    void TearDown() override {
        test_registry::DeleteKey(kKey);
        TaskRunTest::TearDown();
    }

    std::string StoredSequence(const char* name) const {
        const std::string bytes = test_registry::ReadBytes(kKey, name);
        return bytes.empty() ? "" : std::string(bytes.c_str());
    }

    // Whether the log holds a refusal that names `what`.
    bool LogRefuses(const std::vector<std::string>& log, const std::string& what) const {
        const std::string start = "\t[ERROR] Release >> Refused " + what + ": ";
        for (const std::string& line : log)
            if (line.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    std::string game_ = Local("game");
    std::string temp_ = Local("temp\\abcdefgh");
};

}  // namespace release_test
