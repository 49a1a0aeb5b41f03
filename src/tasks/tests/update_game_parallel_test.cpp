// The update's downloads run several at a time over kept connections. Against the real test host
// they must give what one transfer at a time gives, hold to their number, end on the first file
// that fails for good, and stop together on the player's word.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/protocol/launcher_settings.h"
#include "src/tasks/tests/update_game_fixture.h"

namespace update_test {
namespace {

constexpr char kPatch[] = "vt/vantorel_patch/";

// A FILES section of `count` plain files "dK\new.txt" (K from 1) of one stamp, each fetched as
// its own cabinet; every one of them holds new.txt, so the one cabinet serves them all.
std::string ManyFilesDocument(int count, int stamp) {
    std::string document = "[GAME_VERSION]\nCOUNT=1\nCURR=" + std::to_string(1049 + stamp) +
                           "\n[FILES]\nCOUNT=" + std::to_string(count) + "\n";
    for (int k = 1; k <= count; ++k)
        document += "f=.\\d" + std::to_string(k) + "\\new.txt.cab|" + std::to_string(stamp) + "\n";
    return document;
}

// Where the host serves the cabinet of file K.
std::string ManyFilesPath(int k) { return "d" + std::to_string(k) + "/new.txt.cab"; }

class ParallelUpdateTest : public UpdateGameTest {
protected:
    // Publishes the cabinets of ManyFilesDocument, each answered as `behaviour` says ("" for
    // plainly), and loads the documents of an update that fetches them all.
    std::vector<HttpTestServer::Rule> ManyFilesRules(int count, const std::string& behaviour) {
        std::vector<HttpTestServer::Rule> rules;
        if (!behaviour.empty())
            for (int k = 1; k <= count; ++k)
                rules.push_back({"/" + std::string(kPatch) + ManyFilesPath(k), behaviour});
        return rules;
    }
    void PublishManyFiles(const HttpTestServer& server, int count) {
        const std::string cabinet = ReadFileBytes(BuildPath("test_update_cabinets/data/new.txt.cab"));
        for (int k = 1; k <= count; ++k) server.Publish(kPatch + ManyFilesPath(k), cabinet);
        installed_ = ManyFilesDocument(count, 1);
        Load(installed_.c_str(), ManyFilesDocument(count, 2).c_str());
    }
    size_t RequestsFor(const HttpTestServer& server, const std::string& path) const {
        size_t count = 0;
        for (const std::string& line : server.Requests())
            if (line.rfind("GET /" + std::string(kPatch) + path + " ", 0) == 0) ++count;
        return count;
    }

    std::string installed_;  // the installed gvi.dat of the many files' update
};

// The posts but the file names, whose order follows the transfers, and the bytes received for
// the speed, which come in pieces as the network gives them; those pieces add up to `received`.
std::vector<N> WithoutTexts(const std::vector<N>& posts, uint64_t* received) {
    std::vector<N> kept;
    *received = 0;
    for (const N& post : posts) {
        if (post.code == kNotifyBytesReceived) *received += post.value;
        else if (post.code != kNotifyText) kept.push_back(post);
    }
    return kept;
}

// The whole update with one, four and eight transfers: the same posts (but the file names,
// whose order follows the transfers), the same game, and every transfer kept its connection:
// never more connections or requests at once than transfers.
TEST_F(ParallelUpdateTest, GivesWhatOneTransferAtATimeGives) {
    struct Outcome {
        std::vector<N> posts;
        uint64_t received = 0;
        std::map<std::string, rez_test::Tree> archives;
        std::string readme, added, kept;
    };
    std::vector<Outcome> outcomes;
    uint64_t fetchedBytes = 0;
    for (const char* name : {"data/readme.txt.cab", "data/new.txt.cab", "data/keep.txt.cab",
                             "game/Maps/town.dat.cab", "game/Maps/castle.dat.cab",
                             "game/Sound/bell.wav.cab", "game/intro.bik.cab"})
        fetchedBytes += ReadFileBytes(BuildPath(std::string("test_update_cabinets/") + name)).size();
    const char* addresses[] = {"127.0.0.153", "127.0.0.154", "127.0.0.155"};
    const uint32_t transfers[] = {1, 4, 8};
    for (size_t run = 0; run < std::size(transfers); ++run) {
        SCOPED_TRACE(transfers[run]);
        HttpTestServer server(addresses[run]);
        ASSERT_TRUE(server.Ready());
        Publish(server);
        fs::remove_all(game_);
        MakeInstalledGame();
        Load(kInstalled, kLatest);
        window_.Clear();
        transfers_ = transfers[run];

        Run(server.Host());

        ASSERT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        Outcome outcome{{}, 0, ArchiveTrees(), ReadFileBytes(game_ / "data" / "readme.txt"),
                        ReadFileBytes(game_ / "data" / "new.txt"),
                        ReadFileBytes(game_ / "data" / "keep.txt")};
        outcome.posts = WithoutTexts(window_.Notifications(), &outcome.received);
        EXPECT_EQ(outcome.received, fetchedBytes);
        outcomes.push_back(outcome);
        const HttpTestServer::Connections use = server.ConnectionUse();
        EXPECT_EQ(use.requests, 7);
        EXPECT_LE(use.connections, static_cast<int>(transfers[run]));
        EXPECT_LE(use.mostAtOnce, static_cast<int>(transfers[run]));
    }
    for (size_t run = 1; run < outcomes.size(); ++run) {
        SCOPED_TRACE(transfers[run]);
        EXPECT_EQ(outcomes[run].posts, outcomes[0].posts);
        EXPECT_EQ(outcomes[run].received, outcomes[0].received);
        EXPECT_EQ(outcomes[run].archives, outcomes[0].archives);
        EXPECT_EQ(outcomes[run].readme, outcomes[0].readme);
        EXPECT_EQ(outcomes[run].added, outcomes[0].added);
        EXPECT_EQ(outcomes[run].kept, outcomes[0].kept);
    }
}

// Slow answers keep every transfer busy, so the most requests at once is the number of
// transfers: what the caller asked, held to one and to the most the launcher allows.
TEST_F(ParallelUpdateTest, NeverRunsMoreTransfersThanAllowed) {
    struct Case {
        const char* address;
        uint32_t asked;
        int atOnce;
    };
    const Case cases[] = {
        {"127.0.0.156", 3, 3},
        {"127.0.0.157", 1000, static_cast<int>(kMostParallelDownloads)},
        {"127.0.0.158", 0, 1},
    };
    constexpr int kFiles = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        HttpTestServer server(c.address, ManyFilesRules(kFiles, c.asked == 0 ? "" : "slow:20:60"));
        ASSERT_TRUE(server.Ready());
        PublishManyFiles(server, kFiles);
        window_.Clear();
        transfers_ = c.asked;

        Run(server.Host());

        EXPECT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
        EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 2u * kFiles);  // downloads, extractions
        EXPECT_EQ(server.ConnectionUse().mostAtOnce, c.atOnce);
        for (int k = 1; k <= kFiles; ++k)
            EXPECT_EQ(ReadFileBytes(game_ / ("d" + std::to_string(k)) / "new.txt"), "new.txt v1");
    }
}

// One file that the host refuses ends the update with its error after its own 11 attempts; the
// transfers beside it stop at their next piece, unfinished and unretried, and no file after them
// is started. Each failure's two log lines stay together.
TEST_F(ParallelUpdateTest, TheFirstFileThatFailsForGoodStopsTheOthers) {
    constexpr int kFiles = 8;
    std::vector<HttpTestServer::Rule> rules = ManyFilesRules(kFiles, "slow:4:300");
    rules[0].behaviour = "404";
    HttpTestServer server("127.0.0.159", rules);
    ASSERT_TRUE(server.Ready());
    PublishManyFiles(server, kFiles);

    Run(server.Host());

    EXPECT_EQ(window_.Notifications().back(), (N{kNotifyNetworkFailure, (8u << 16) + 4, ""}));
    EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 0u);
    EXPECT_EQ(RequestsFor(server, ManyFilesPath(1)), 11u);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(RequestsFor(server, ManyFilesPath(k)), 1u) << k;
    for (int k = 5; k <= kFiles; ++k) EXPECT_EQ(RequestsFor(server, ManyFilesPath(k)), 0u) << k;
    EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), installed_);

    const std::vector<std::string> log = LogLines();
    size_t failures = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] != "\t[ERROR] HTTP STATUS 404") continue;
        ++failures;
        ASSERT_LT(i + 1, log.size());
        EXPECT_EQ(log[i + 1], "\t>> " + std::string(kPatch) + "d1\\new.txt.cab");
    }
    EXPECT_EQ(failures, 11u);
}

// Cancel while four transfers are in the middle of their files: the player is asked once. No
// lets every transfer go on to the end; Yes stops them all, and the update ends as stopped.
TEST_F(ParallelUpdateTest, TheStopQuestionIsAskedOnceForAllTransfers) {
    struct Case {
        const char* address;
        int answer;
        N final;
    };
    const Case cases[] = {
        {"127.0.0.160", IDNO, {kNotifyGameUpdated, 0, ""}},
        {"127.0.0.121", IDYES, {kNotifyStopped, kStoppedState, ""}},
    };
    constexpr int kFiles = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
        HttpTestServer server(c.address, ManyFilesRules(kFiles, "slow:8:100"));
        ASSERT_TRUE(server.Ready());
        PublishManyFiles(server, kFiles);
        window_.Clear();
        ScriptedAnswers player({c.answer});

        ASSERT_EQ(StartTask(StartUpdateGame, game_.string(), temp_.string(), server.Host(),
                            transfers_),
                  1);
        // Each transfer names its file once the answer's first bytes are in.
        ASSERT_TRUE(window_.WaitForCode(kNotifyText, 30000, transfers_));
        UpdateCancelRequested = 1;
        AwaitFinal(60000);

        EXPECT_EQ(window_.Notifications().back(), c.final);
        EXPECT_EQ(player.Asked().size(), 1u);
        if (c.answer == IDYES) {
            EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 0u);
            for (int k = 1; k <= kFiles; ++k)
                EXPECT_LE(RequestsFor(server, ManyFilesPath(k)), 1u) << k;
            EXPECT_EQ(ReadFileBytes(game_ / "gvi.dat"), installed_);
        } else {
            EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 2u * kFiles);
        }
        UpdateCancelRequested = 0;
    }
}

// A cabinet cut on its way is asked for again from where it was cut (206, the rest alone), and
// comes whole: nothing of it is fetched twice.
TEST_F(ParallelUpdateTest, ACutCabinetIsContinuedWhereItWasCut) {
    constexpr int kFiles = 6;
    HttpTestServer server("127.0.0.53", ManyFilesRules(kFiles, "cutfirst:1:40"));
    ASSERT_TRUE(server.Ready());
    PublishManyFiles(server, kFiles);
    transfers_ = 3;

    Run(server.Host());

    ASSERT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    const std::vector<std::string> log = LogLines();
    for (int k = 1; k <= kFiles; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(RequestsFor(server, ManyFilesPath(k)), 2u);
        // The remote path as the update composes it from the document's name.
        EXPECT_EQ(CountOf(log, "[HTTP] Resume " + std::string(kPatch) + "d" + std::to_string(k) +
                                   "\\new.txt.cab from 40"),
                  1u);
        EXPECT_EQ(ReadFileBytes(game_ / ("d" + std::to_string(k)) / "new.txt"), "new.txt v1");
    }
    ASSERT_TRUE(server.AwaitSentAnswers(2 * kFiles, 5000));
    const size_t cabinet = ReadFileBytes(BuildPath("test_update_cabinets/data/new.txt.cab")).size();
    uint64_t sent = 0;
    for (const HttpTestServer::SentAnswer& answer : server.SentAnswers()) sent += answer.bytes;
    EXPECT_EQ(sent, kFiles * cabinet);
}

// The player's pause reaches every transfer of the update: each lets its answer go, the host
// serves nothing more until the player resumes, and then every cabinet comes whole.
TEST_F(ParallelUpdateTest, APauseHoldsEveryTransferUntilResumed) {
    constexpr int kFiles = 8;
    HttpTestServer server("127.0.0.54", ManyFilesRules(kFiles, "slow:10:100"));
    ASSERT_TRUE(server.Ready());
    PublishManyFiles(server, kFiles);
    transfers_ = 4;

    ASSERT_EQ(StartTask(StartUpdateGame, game_.string(), temp_.string(), server.Host(),
                        transfers_),
              1);
    // Once four answers are on their way, the player pauses.
    for (int waited = 0; server.Requests().size() < 4 && waited < 10000; waited += 20) Sleep(20);
    gTransferPace.Pause();
    const size_t asked = server.Requests().size();
    ASSERT_TRUE(server.AwaitSentAnswers(asked, 5000)) << "every answer let go";
    Sleep(1500);
    EXPECT_EQ(server.Requests().size(), asked);
    EXPECT_EQ(server.SentAnswers().size(), asked);
    EXPECT_TRUE(window_.Notifications().empty() ||
                window_.Notifications().back().code != kNotifyGameUpdated);
    gTransferPace.Resume();
    AwaitFinal(60000);

    ASSERT_EQ(window_.Notifications().back(), (N{kNotifyGameUpdated, 0, ""}));
    for (int k = 1; k <= kFiles; ++k)
        EXPECT_EQ(ReadFileBytes(game_ / ("d" + std::to_string(k)) / "new.txt"), "new.txt v1") << k;
    size_t paused = 0;
    for (const std::string& line : LogLines())
        if (line.rfind("[HTTP] Paused ", 0) == 0) ++paused;
    EXPECT_EQ(paused, asked) << "each answer on its way was let go once";
}

}  // namespace
}  // namespace update_test
