// A keyed launcher against a real download host that serves a release, whole or tampered with:
// the launcher check and the version check use only what the publisher signed, refuse the rest
// with (32, 6) and leave the game folder as it was, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/release/shared_version_info.h"
#include "src/helpers/trust/release_check.h"
#include "src/tasks/launcher_check.h"
#include "src/tasks/version_check.h"
#include "tests/support/http_test_server.h"
#include "tests/support/release_host.h"
#include "tests/support/release_test_fixture.h"

namespace {

using namespace release_test;
using N = NotificationRecorder::Notification;

const N kRefused{kNotifyVersionInfoFaulty, kReleaseRefused, ""};

// What is done to the release on the host.
enum class Tamper {
    None,
    ManifestByte,   // one byte of the signed text changed after signing
    OtherKey,       // signed with a key the launcher does not carry
    NoManifest,     // the host answers 404
    FileByte,       // one byte of the checked file (launcher.gli, launcher.cab, gvi.dat) changed
    FileTruncated,  // its last byte missing
    Older,          // a sequence below the one the player accepted last: a cache's older root
    Expired,
    OlderExpired,   // an older root past its expiry
    OlderOtherKey,  // an older root signed with a key the launcher does not carry
    OlderNoRecord,  // an older root over a game folder without a signed record of its own
};

bool IsOlder(Tamper tamper) {
    return tamper == Tamper::Older || tamper == Tamper::OlderExpired ||
           tamper == Tamper::OlderOtherKey || tamper == Tamper::OlderNoRecord;
}

// The one line a keyed launcher logs when it keeps the installed release over an older root.
std::string OlderLine(const char* manifest, int sequence, int accepted) {
    return "Release >> Older " + std::string(manifest) + " (sequence " +
           std::to_string(sequence) + ", accepted " + std::to_string(accepted) +
           "): the installed release stays";
}

struct TamperCase {
    const char* address;
    const char* what;
    Tamper tamper;
    const char* file;  // the file tampered with, for FileByte and FileTruncated
};

// The manifest as published for `release`, tampered as the case says.
std::string PublishedManifest(const ReleaseContent& release, Tamper tamper) {
    ReleaseContent published = release;
    const bool expired = tamper == Tamper::Expired || tamper == Tamper::OlderExpired;
    const bool otherKey = tamper == Tamper::OtherKey || tamper == Tamper::OlderOtherKey;
    published.expires = expired ? kLongAgo : kFarAhead;
    const std::string manifest = Sign(published, otherKey ? "other.pem" : "publisher.pem");
    // A digit of the sequence: still a manifest, but not the one signed.
    if (tamper == Tamper::ManifestByte)
        return OneByteChanged(manifest, manifest.find("sequence ") + 9);
    return manifest;
}

// The host's rules: the manifest answered with 404 when it is to be missing.
std::vector<HttpTestServer::Rule> MissingWhen(Tamper tamper, const char* manifest) {
    if (tamper != Tamper::NoManifest) return {};
    return {{manifest, "404"}};
}

// Whether the host saw requests for nothing but the root `root` and objects: a keyed launcher
// asks for no file at the layout's names (the host serves objects only, and "vt" is the folder).
bool AskedForRootAndObjectsOnly(const HttpTestServer& server, const std::string& root) {
    bool only = true;
    for (const std::string& request : server.Requests()) {
        const bool fits = request.rfind("GET /vt/" + root + " ", 0) == 0 ||
                          request.rfind("GET /vt/vantorel_objects/", 0) == 0;
        EXPECT_TRUE(fits) << request;
        only = only && fits;
    }
    return only;
}

std::string Tampered(const std::string& bytes, const TamperCase& c, const char* file) {
    if (c.file == nullptr || std::string(c.file) != file) return bytes;
    if (c.tamper == Tamper::FileByte) return OneByteChanged(bytes, bytes.size() / 2);
    if (c.tamper == Tamper::FileTruncated) return bytes.substr(0, bytes.size() - 1);
    return bytes;
}

class KeyedLauncherCheckTest : public ReleaseTest {
protected:
    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_EQ(StartTask(StartCheckLauncher, game_, temp_, host, 1u), 1);
        AwaitFinal(60000);
    }
};

// The launcher's own release: launcher.gli (version 202 on the host, 201 installed, so the
// package follows) and launcher.cab, both listed in launcher.manifest.
TEST_F(KeyedLauncherCheckTest, OnlyWhatThePublisherSignedIsUsed) {
    const TamperCase cases[] = {
        {"127.0.0.100", "valid chain", Tamper::None, nullptr},
        {"127.0.0.101", "manifest byte changed", Tamper::ManifestByte, nullptr},
        {"127.0.0.102", "signed with another key", Tamper::OtherKey, nullptr},
        {"127.0.0.103", "no manifest", Tamper::NoManifest, nullptr},
        {"127.0.0.104", "launcher.gli byte changed", Tamper::FileByte, "launcher.gli"},
        {"127.0.0.105", "launcher.cab byte changed", Tamper::FileByte, "launcher.cab"},
        {"127.0.0.106", "launcher.cab truncated", Tamper::FileTruncated, "launcher.cab"},
        {"127.0.0.107", "older release", Tamper::Older, nullptr},
        {"127.0.0.108", "expired", Tamper::Expired, nullptr},
        {"127.0.3.70", "older release, expired", Tamper::OlderExpired, nullptr},
        {"127.0.3.71", "older release, another key", Tamper::OlderOtherKey, nullptr},
    };
    for (const TamperCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseHost server(c.address, MissingWhen(c.tamper, "/vt/launcher.manifest"),
                           ReleaseHost::Serves::ObjectsOnly);
        ASSERT_TRUE(server.Ready());
        const std::string config = LauncherConfig(202);
        const std::string package = Pattern(300000);
        const ReleaseContent release = LauncherRelease(7, 202, config, package);
        if (c.tamper != Tamper::NoManifest)
            server.Publish("vt/launcher.manifest", PublishedManifest(release, c.tamper));
        server.Publish("vt/launcher.gli", Tampered(config, c, "launcher.gli"));
        server.Publish("vt/launcher.cab", Tampered(package, c, "launcher.cab"));
        test_registry::DeleteKey(kKey);
        if (IsOlder(c.tamper)) test_registry::SetText(kKey, "LauncherSequence", "8");
        DeleteFileA((game_ + "\\launcher.cab").c_str());
        WriteFileBytes(game_ + "\\launcher.gli", LauncherConfig(201));
        const auto before = Snapshot(game_);
        CloseLauncherLog();
        OpenLauncherLog();

        Run(server.Host());

        const std::vector<std::string> log = LogLines();
        EXPECT_TRUE(AskedForRootAndObjectsOnly(server, "launcher.manifest"));
        EXPECT_EQ(window_.CountOf(kNotifyFirstHostFailed), 0u) << "a refusal is final";
        if (c.tamper == Tamper::None) {
            EXPECT_EQ(window_.Notifications().back(), (N{kNotifyLauncherDownloaded, 0, ""}));
            EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.cab"), package);
            EXPECT_EQ(StoredSequence("LauncherSequence"), "7");
            continue;
        }
        EXPECT_EQ(Snapshot(game_), before);
        if (c.tamper == Tamper::Older) {
            // The installed launcher goes on as it is: no copy, no update, no error.
            EXPECT_EQ(window_.Notifications().back(), (N{kNotifyLauncherCurrent, 0, ""}));
            EXPECT_EQ(CountOf(log, OlderLine("launcher.manifest", 7, 8)), 1u);
            EXPECT_FALSE(LogRefuses(log, "launcher.manifest"));
            EXPECT_EQ(StoredSequence("LauncherSequence"), "8");
            continue;
        }
        EXPECT_EQ(window_.Notifications().back(), kRefused);
        EXPECT_TRUE(LogRefuses(log, c.file != nullptr ? c.file : "launcher.manifest"));
        // A manifest that was accepted raised the sequence, whatever its files turned out to be.
        EXPECT_EQ(StoredSequence("LauncherSequence"),
                  IsOlder(c.tamper) ? "8" : c.file != nullptr ? "7" : "");
        if (c.tamper == Tamper::NoManifest) {
            // The host's answer is final at once: no attempts after it.
            size_t asked = 0;
            for (const std::string& request : server.Requests())
                asked += request.find("/vt/launcher.manifest ") != std::string::npos;
            EXPECT_EQ(asked, 1u);
        }
    }
}

// With the same version on the host, the signed launcher.gli replaces the player's; a changed one
// does not, and the run ends there.
TEST_F(KeyedLauncherCheckTest, TheConfigurationIsCopiedOnlyWhenSigned) {
    struct Case {
        const char* address;
        bool tampered;
    };
    for (const Case& c : {Case{"127.0.0.109", false}, Case{"127.0.0.110", true}}) {
        SCOPED_TRACE(c.tampered);
        ReleaseHost server(c.address, ReleaseHost::Serves::ObjectsOnly);
        ASSERT_TRUE(server.Ready());
        const std::string config = LauncherConfig(201) + "; published\r\n";
        ReleaseContent release;
        release.kind = "launcher";
        release.version = 201;
        release.downloads = {{"launcher.gli", config}};
        server.Publish("vt/launcher.manifest", Sign(release));
        server.Publish("vt/launcher.gli", c.tampered ? OneByteChanged(config, 20) : config);
        WriteFileBytes(game_ + "\\launcher.gli", LauncherConfig(201));

        Run(server.Host());

        EXPECT_TRUE(AskedForRootAndObjectsOnly(server, "launcher.manifest"));
        const N final = c.tampered ? kRefused : N{kNotifyLauncherCurrent, 0, ""};
        EXPECT_EQ(window_.Notifications().back(), final);
        EXPECT_EQ(ReadFileBytes(game_ + "\\launcher.gli"),
                  c.tampered ? LauncherConfig(201) : config);
    }
}

// The game's release: gvi.dat listed in game.manifest, beside it in vantorel_patch.
class KeyedVersionCheckTest : public ReleaseTest {
protected:
    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_EQ(StartTask(StartCheckVersion, game_, temp_, host), 1);
        AwaitFinal(60000);
    }
};

constexpr char kDocument[] =
    "[GAME_VERSION]\nCOUNT=1\nCURR=1050\n"
    "[FILES]\nCOUNT=1\nf=.\\data\\readme.txt.cab|4\n";

TEST_F(KeyedVersionCheckTest, OnlyWhatThePublisherSignedIsUsed) {
    const TamperCase cases[] = {
        {"127.0.0.111", "valid chain", Tamper::None, nullptr},
        {"127.0.0.112", "manifest byte changed", Tamper::ManifestByte, nullptr},
        {"127.0.0.113", "signed with another key", Tamper::OtherKey, nullptr},
        {"127.0.0.114", "no manifest", Tamper::NoManifest, nullptr},
        {"127.0.0.115", "gvi.dat byte changed", Tamper::FileByte, "gvi.dat"},
        {"127.0.0.116", "gvi.dat truncated", Tamper::FileTruncated, "gvi.dat"},
        {"127.0.0.117", "older release", Tamper::Older, nullptr},
        {"127.0.0.118", "expired", Tamper::Expired, nullptr},
        {"127.0.3.72", "older release, expired", Tamper::OlderExpired, nullptr},
        {"127.0.3.73", "older release, another key", Tamper::OlderOtherKey, nullptr},
        {"127.0.3.74", "older release, no signed installation", Tamper::OlderNoRecord, nullptr},
    };
    const std::string readme = "readme v4";
    ReleaseContent release;
    release.downloads = {{"gvi.dat", kDocument}};
    release.installed = {{"data\\readme.txt", readme}};
    for (const TamperCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseHost server(c.address, MissingWhen(c.tamper, "/vt/vantorel_patch/game.manifest"),
                           ReleaseHost::Serves::ObjectsOnly);
        ASSERT_TRUE(server.Ready());
        if (c.tamper != Tamper::NoManifest)
            server.Publish("vt/vantorel_patch/game.manifest", PublishedManifest(release, c.tamper));
        server.Publish("vt/vantorel_patch/gvi.dat", Tampered(kDocument, c, "gvi.dat"));
        test_registry::DeleteKey(kKey);
        if (IsOlder(c.tamper)) test_registry::SetText(kKey, "GameSequence", "6");
        fs::remove_all(game_);
        fs::create_directories(game_ + "\\data");
        WriteFileBytes(game_ + "\\gvi.dat", kDocument);
        WriteFileBytes(game_ + "\\data\\readme.txt", readme);
        if (c.tamper != Tamper::OlderNoRecord)
            WriteFileBytes(game_ + "\\game.manifest", Sign(release));
        const auto before = Snapshot(game_);
        CloseLauncherLog();
        OpenLauncherLog();

        Run(server.Host());

        const std::vector<std::string> log = LogLines();
        EXPECT_TRUE(AskedForRootAndObjectsOnly(server, "vantorel_patch/game.manifest"));
        EXPECT_EQ(Snapshot(game_), before);
        if (c.tamper == Tamper::None) {
            EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameCurrent, 0, ""}));
            EXPECT_EQ(StoredSequence("GameSequence"), "5");
            EXPECT_TRUE(LatestGameManifest().IsLoaded());
            EXPECT_TRUE(InstalledGameManifest().IsLoaded());
            EXPECT_TRUE(DamagedInstalledFiles().empty());
            continue;
        }
        if (c.tamper == Tamper::Older) {
            // The installed release, checked as at any start, is played: no error.
            EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameCurrent, 0, ""}));
            EXPECT_EQ(CountOf(log, OlderLine("game.manifest", 5, 6)), 1u);
            EXPECT_FALSE(LogRefuses(log, "game.manifest"));
            EXPECT_FALSE(LogRefuses(log, "gvi.dat"));
            EXPECT_EQ(StoredSequence("GameSequence"), "6");
            continue;
        }
        EXPECT_EQ(window_.Notifications().back(), kRefused);
        EXPECT_EQ(window_.CountOf(kNotifyVersionInfoFaulty), 1u);
        EXPECT_TRUE(LogRefuses(log, c.file != nullptr ? c.file : "game.manifest"));
        EXPECT_EQ(StoredSequence("GameSequence"),
                  IsOlder(c.tamper) ? "6" : c.file != nullptr ? "5" : "");
    }
}

// An older root over a damaged installation: the damage is healed from the installed release,
// whose manifest the update then takes (its objects stay on the host while it is kept), and
// nothing of the older release is fetched.
TEST_F(KeyedVersionCheckTest, AnOlderRootHealsTheInstalledReleaseFromItsOwnManifest) {
    const std::string readme = "readme v4";
    ReleaseContent installed;
    installed.sequence = 6;
    installed.downloads = {{"gvi.dat", kDocument}};
    installed.installed = {{"data\\readme.txt", readme}};
    ReleaseContent older = installed;
    older.sequence = 5;
    older.installed = {{"data\\readme.txt", "readme v3"}};
    ReleaseHost server("127.0.3.75", ReleaseHost::Serves::ObjectsOnly);
    ASSERT_TRUE(server.Ready());
    server.Publish("vt/vantorel_patch/game.manifest", Sign(older));
    server.Publish("vt/vantorel_patch/gvi.dat", kDocument);
    test_registry::SetText(kKey, "GameSequence", "6");
    fs::create_directories(game_ + "\\data");
    WriteFileBytes(game_ + "\\gvi.dat", kDocument);
    WriteFileBytes(game_ + "\\data\\readme.txt", "readme");  // cut short
    WriteFileBytes(game_ + "\\game.manifest", Sign(installed));

    Run(server.Host());

    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyUpdateNeeded, 0, ""}));
    EXPECT_EQ(CountOf(log, OlderLine("game.manifest", 5, 6)), 1u);
    EXPECT_FALSE(LogRefuses(log, "game.manifest"));
    EXPECT_EQ(DamagedInstalledFiles(), std::vector<std::string>{"data\\readme.txt"});
    EXPECT_EQ(LatestGameManifest().Sequence(), 6u) << "the installed release's manifest";
    EXPECT_EQ(StoredSequence("GameSequence"), "6");
    EXPECT_TRUE(AskedForRootAndObjectsOnly(server, "vantorel_patch/game.manifest"));
    EXPECT_EQ(server.Requests().size(), 1u) << "nothing of the older release is fetched";
    DamagedInstalledFiles().clear();
    LatestGameManifest().Clear();
}

// A game folder without gvi.dat is installed in full as before: no connection, no manifest.
TEST_F(KeyedVersionCheckTest, AnEmptyGameFolderIsInstalledWithoutAsking) {
    ReleaseHost server("127.0.0.119");
    ASSERT_TRUE(server.Ready());
    Run(server.Host());
    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyInstallNeeded, 0, ""}}));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
