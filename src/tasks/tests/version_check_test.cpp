// The version check as the window sees it: one decision per run, from the installed gvi.dat and
// the one published on a real download host.
#include "src/tasks/version_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "src/core/release/shared_version_info.h"
#include "src/helpers/download/http_downloader.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace {

using N = NotificationRecorder::Notification;
// Path under which the document is published on the test server; kTarget below is the same file as
// the request target, with the leading slash, and keys the per-target behaviour given to the
// server.
constexpr char kRemote[] = "vt/vantorel_patch/gvi.dat";
constexpr char kTarget[] = "/vt/vantorel_patch/gvi.dat";

// A gvi.dat with the given version keys ("" leaves the key out; a null version leaves the whole
// GAME_VERSION section out), one plain file and one rez archive.
std::string Document(const char* current, const char* fullUpdate = "") {
    std::string text;
    // COUNT=1 with a CURR key; Document(nullptr) leaves this section out entirely, while
    // Document("") would keep it with an empty CURR.
    if (current != nullptr) text += "[GAME_VERSION]\nCOUNT=1\nCURR=" + std::string(current) + "\n";
    // The default empty fullUpdate leaves GAME_INFO out, so most documents carry no FULLUPDATE
    // key.
    if (*fullUpdate != '\0') text += "[GAME_INFO]\nCOUNT=1\nFULLUPDATE=" + std::string(fullUpdate) + "\n";
    // The one plain file entry; Install writes the matching bin\engine.dll, whose absence the
    // decision table turns into an update.
    text += "[FILES]\nCOUNT=1\n1=.\\bin\\engine.dll.cab|9|256\n";
    // The rez section pairs with game\Sound.rez written by Install; its absence also leads to an
    // update in the decision table.
    text += "[REZ_Sound]\nCOUNT=2\n0=x\n1=.\\game\\Sound\\click.wav.cab|17|8\n";
    return text;
}

class CheckVersionTest : public TaskRunTest {
protected:
    // Every case starts from an existing but empty game folder, which is what the first test
    // checks on its own.
    void SetUp() override {
        TaskRunTest::SetUp();
        CreateDirectoryA(game_.c_str(), nullptr);
    }

    // Both flags default to true; TheDecisionTable clears one to leave the rez archive or the
    // plain file out. gvi.dat is always rewritten.
    void Install(const std::string& document, bool rez = true, bool plain = true) {
        WriteFileBytes(game_ + "\\gvi.dat", document);
        CreateDirectoryA((game_ + "\\game").c_str(), nullptr);
        CreateDirectoryA((game_ + "\\bin").c_str(), nullptr);
        if (rez) WriteFileBytes(game_ + "\\game\\Sound.rez", "rez");
        if (plain) WriteFileBytes(game_ + "\\bin\\engine.dll", "dll");
    }

    // Clears the recorded posts so that checks on Notifications() see only this run. StartTask
    // must return 1, and the run must reach its final post within the wait.
    void Run(const std::string& host) {
        window_.Clear();
        ASSERT_EQ(StartTask(StartCheckVersion, game_, temp_, host), 1);
        AwaitFinal(30000);
    }

    // The posts after the download's own (the decision).
    std::vector<N> Decision() const {
        // Scans for the first stage post whose value is 6 << 16, which closes the download's own
        // posts, and returns what follows.
        const std::vector<N>& posts = window_.Notifications();
        for (size_t i = 0; i < posts.size(); ++i)
            if (posts[i] == N{kNotifyStage, 6 << 16, ""})
                return std::vector<N>(posts.begin() + i + 1, posts.end());
        // Without that stage post, for example when the check ends before any download, all posts
        // count as the decision.
        return posts;
    }

    std::string game_ = Local("game");
    // The temporary folder is a nested folder under temp; the downloaded gvi.dat lands directly
    // inside it.
    std::string temp_ = Local("temp\\abcdefgh");
};

// No installed gvi.dat: the check decides on an install before any request reaches the server, and
// it logs no End Thread line.
TEST_F(CheckVersionTest, AnEmptyGameFolderIsInstalledWithoutAsking) {
    HttpTestServer server("127.0.0.70");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Document("1050"));
    Run(server.Host());
    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyInstallNeeded, 0, ""}}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"CheckVersion >> Begin Thread"});
}

// Installed and published documents are identical, FULLUPDATE included, so the game counts as
// current.
TEST_F(CheckVersionTest, ACurrentGameIsReadyAfterItsSettings) {
    HttpTestServer server("127.0.0.71");
    ASSERT_TRUE(server.Ready());
    const std::string document = Document("1050", "3");
    server.Publish(kRemote, document);
    Install(document);
    Run(server.Host());

    // The total and the single advance both equal the document's byte count, since the whole file
    // arrives in one piece.
    const uint32_t size = static_cast<uint32_t>(document.size());
    EXPECT_EQ(window_.Notifications(), (std::vector<N>{{kNotifyProgressTotal, size, ""},
                                                       {kNotifyStage, 9 << 16, ""},
                                                       {kNotifyText, 0, "gvi.dat"},
                                                       {kNotifyProgressAdvance, size, ""},
                                                       {kNotifyStage, 6 << 16, ""},
                                                       {kNotifyWriteSettings, 0, ""},
                                                       {kNotifyGameCurrent, 0, ""}}));
    // One request for the length, one for the file.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>(2, "GET /vt/vantorel_patch/gvi.dat HTTP/1.0\tVTHTTP"));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"CheckVersion >> Begin Thread",
                                                    "[HTTP] Connect 127.0.0.71",
                                                    "CheckVersion >> End Thread"}));
    // The published copy is kept in the temporary folder, byte for byte.
    EXPECT_EQ(ReadFileBytes(temp_ + "\\gvi.dat"), document);
    EXPECT_TRUE(LatestVersionInfo().IsLoaded());
    EXPECT_TRUE(InstalledVersionInfo().IsLoaded());
}

// Each case gets its own loopback address and server, so no requests or state carry over between
// cases.
TEST_F(CheckVersionTest, TheDecisionTable) {
    struct Case {
        const char* address;
        const char* what;
        std::string installed;
        std::string latest;
        bool rez, plain;  // present in the game folder
        std::vector<N> decision;
    };
    // Any CURR mismatch asks for an update, older on the server included, as does a missing rez
    // archive or plain file.
    const std::vector<N> update = {{kNotifyUpdateNeeded, 0, ""}};
    const std::vector<N> current = {{kNotifyWriteSettings, 0, ""}, {kNotifyGameCurrent, 0, ""}};
    // The problem number tells the faulty cases apart: 1 latest lacks CURR, 2 installed lacks the
    // section, 3 installed CURR is a word, 4 latest lacks the section, 5 latest CURR is 0.
    const auto faulty = [](uint32_t problem) {
        return std::vector<N>{{kNotifyVersionInfoFaulty, problem, ""}};
    };
    // A higher FULLUPDATE on the server forces a full install. An installed document without
    // FULLUPDATE is still current against generation 4.
    const Case cases[] = {
        {"127.0.0.72", "newer full package", Document("1050", "3"), Document("1050", "4"), true,
         true, {{kNotifyInstallNeeded, 0, ""}}},
        {"127.0.0.73", "no generation installed", Document("1050"), Document("1050", "4"), true,
         true, current},
        {"127.0.0.74", "older on the server", Document("1050"), Document("1049"), true, true,
         update},
        {"127.0.0.75", "newer on the server", Document("1049"), Document("1050"), true, true,
         update},
        {"127.0.0.76", "rez archive missing", Document("1050"), Document("1050"), false, true,
         update},
        {"127.0.0.77", "plain file missing", Document("1050"), Document("1050"), true, false,
         update},
        {"127.0.0.78", "latest unreadable", Document("1050"), "[GAME_VERSION]\nCOUNT=1\n", true,
         true, faulty(1)},
        {"127.0.0.79", "installed without version", Document(nullptr), Document("1050"), true,
         true, faulty(2)},
        {"127.0.0.80", "installed CURR a word", Document("abc"), Document("1050"), true, true,
         faulty(3)},
        {"127.0.0.81", "latest without version", Document("1050"), Document(nullptr), true, true,
         faulty(4)},
        {"127.0.0.82", "latest CURR 0", Document("1050"), Document("0"), true, true, faulty(5)},
        // Read, but not a document: the game counts as not installed.
        {"127.0.0.87", "installed does not parse", "[GAME_VERSION]\nCOUNT=1\n", Document("1050"),
         true, true, {{kNotifyInstallNeeded, 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, c.latest);
        // The cases share one game folder, so both files are removed first and Install recreates
        // only those the case keeps.
        DeleteFileA((game_ + "\\game\\Sound.rez").c_str());
        DeleteFileA((game_ + "\\bin\\engine.dll").c_str());
        Install(c.installed, c.rez, c.plain);
        Run(server.Host());
        EXPECT_EQ(Decision(), c.decision);
    }
}

// The published document is not there: the server's refusal costs eleven attempts after the
// request for the length, and is reported with its result.
TEST_F(CheckVersionTest, AMissingPublishedDocumentIsANetworkFailure) {
    // Both behaviours make the server refuse the file; they differ in whether the refusal
    // announces a length and in the failure reason encoded with the download stage.
    struct Case {
        const char* address;
        const char* behaviour;
        bool announced;  // the refusal carries a length
        uint32_t value;
    };
    const Case cases[] = {
        {"127.0.0.83", "404", true, NetworkFailureValue(kDownloadBadStatus, kStageDownload)},
        {"127.0.0.84", "nolength", false, NetworkFailureValue(kDownloadNotFound, kStageDownload)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The behaviour is bound to kTarget, so the document published under kRemote is never
        // served.
        HttpTestServer server(c.address, {{kTarget, c.behaviour}});
        ASSERT_TRUE(server.Ready());
        server.Publish(kRemote, Document("1050"));
        Install(Document("1050"));
        Run(server.Host());

        const std::vector<N>& posts = window_.Notifications();
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.front().code, kNotifyProgressTotal);
        // A nonzero progress total appears only when the refusal carried a length.
        EXPECT_EQ(posts.front().value != 0, c.announced);
        EXPECT_EQ(posts.back(), (N{kNotifyNetworkFailure, c.value, ""}));
        // Only the download stage post appears; the 6 << 16 stage, and with it the comparison,
        // never comes.
        EXPECT_EQ(window_.CountOf(kNotifyStage), 1u);  // never reached the comparison
        // Twelve requests: one for the length plus eleven attempts at the file.
        EXPECT_EQ(server.Requests().size(), 12u);
    }
}

// Another program holds the installed gvi.dat open without sharing, as a virus scanner or a backup
// does for a moment. A moment is waited out. Held for good, the document cannot be read in this
// run: an error report, no connection, nothing cleared. Taking the game for not installed would
// clear the folder and download the whole game again.
TEST_F(CheckVersionTest, AnInstalledDocumentHeldByAnotherProgram) {
    // The installed document is opened with share mode 0, so the check's own open fails while this
    // handle lives.
    struct Case {
        const char* address;
        const char* what;
        bool released;  // the other program lets go shortly after the check starts
        std::vector<N> end;
    };
    const Case cases[] = {
        {"127.0.0.88", "held for a moment", true,
         {{kNotifyWriteSettings, 0, ""}, {kNotifyGameCurrent, 0, ""}}},
        {"127.0.0.89", "held for good", false, {{kNotifyVersionInfoFaulty, 3, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string document = Document("1050");
        server.Publish(kRemote, document);
        Install(document);
        // Reopening the log lets LogLines hold only this case's lines.
        CloseLauncherLog();  // a fresh log for each case
        OpenLauncherLog();
        const std::string installed = game_ + "\\gvi.dat";
        HANDLE held = CreateFileA(installed.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread other;
        // The released case hands the handle to a thread that closes it 300 ms later, after Run
        // has started waiting.
        if (c.released) other = std::thread([held] {
            Sleep(300);
            CloseHandle(held);
        });

        Run(server.Host());
        // The thread, once joined, has closed the handle; otherwise the handle is closed here,
        // after the run.
        if (other.joinable()) other.join();
        else CloseHandle(held);

        const std::vector<N>& posts = window_.Notifications();
        ASSERT_GE(posts.size(), c.end.size());
        EXPECT_EQ(std::vector<N>(posts.end() - c.end.size(), posts.end()), c.end);
        // In both cases the installed gvi.dat and Sound.rez survive untouched, so nothing was
        // cleared.
        EXPECT_EQ(ReadFileBytes(installed), document);
        EXPECT_EQ(ReadFileBytes(game_ + "\\game\\Sound.rez"), "rez");
        if (c.released) continue;
        // Held for good: the faulty report with problem 3 is the only post, the server sees no
        // request, and the log ends on the read error without End Thread.
        EXPECT_EQ(posts.size(), 1u);
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"CheckVersion >> Begin Thread",
                                                        "\t[ERROR] CheckVersion >> Read gvi.dat"}));
    }
}

// The cancel flag set before the run makes the check ask the player once; yes stops it, no lets it
// finish as current.
TEST_F(CheckVersionTest, CancelDuringTheDownload) {
    struct Case {
        const char* address;
        int answer;
        std::vector<N> end;
    };
    const Case cases[] = {
        {"127.0.0.85", IDYES, {{kNotifyStopped, kStoppedState, ""}}},
        {"127.0.0.86", IDNO, {{kNotifyWriteSettings, 0, ""}, {kNotifyGameCurrent, 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HttpTestServer server(c.address);
        ASSERT_TRUE(server.Ready());
        const std::string document = Document("1050");
        server.Publish(kRemote, document);
        Install(document);
        // Supplies the single scripted answer to the question and records each question asked.
        ScriptedAnswers player({c.answer});
        CheckCancelRequested = 1;  // pressed before the first piece arrived
        Run(server.Host());

        const std::vector<N>& posts = window_.Notifications();
        ASSERT_GE(posts.size(), c.end.size());
        EXPECT_EQ(std::vector<N>(posts.end() - c.end.size(), posts.end()), c.end);
        EXPECT_EQ(player.Asked().size(), 1u);
    }
}

}  // namespace
