// The player's pace against a real host on loopback, by the host's own account of what it
// served: a pause lets the answer go until resumed, and the file is then continued where it
// stopped; a speed limit holds the transfer to its rate.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "src/core/pace/speed_steps.h"
#include "src/core/pace/transfer_pace.h"
#include "src/helpers/download/http_downloader.h"
#include "tests/support/download_test_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scripted_answers.h"

namespace {

constexpr char kRemote[] = "vt/data/f.bin";
constexpr char kTarget[] = "/vt/data/f.bin";
constexpr char kRequestLine[] = "GET /vt/data/f.bin HTTP/1.0\tVTHTTP";

class PacedDownloadTest : public DownloadTest {
protected:
    void Prepare(HttpDownloader& downloader, const std::string& host) {
        ASSERT_EQ(downloader.SetNotifyWindow(window_.Window(), 1), 1);
        downloader.SetCancelFlag(&CheckCancelRequested);
        downloader.SetPace(&pace_);
        ASSERT_EQ(downloader.Connect(host.c_str(), "", ""), kConnectOk);
    }

    uint64_t SizeOf(const std::string& path) const {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }

    // Waits until `path` holds at least `bytes`; whether it did within `milliseconds`.
    bool AwaitSize(const std::string& path, uint64_t bytes, int milliseconds) const {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            if (SizeOf(path) >= bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TransferPace pace_;
};

// Through the attempts of a file, and within the one attempt that the manifests' own loop makes.
TEST_F(PacedDownloadTest, APauseLetsTheHostGoAndTheResumeContinuesTheFile) {
    const struct {
        const char* address;
        bool attempts;
    } cases[] = {{"127.0.0.30", true}, {"127.0.0.55", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts ? "DownloadFileWithRetry" : "DownloadFile");
        OpenLauncherLog();
        // A line's pace (about 1.3 MB/s), so that the file is still coming when the pause comes.
        HttpTestServer server(c.address, {{kTarget, "slow:65536:50"}});
        ASSERT_TRUE(server.Ready());
        const std::string bytes = Pattern(3000000);
        server.Publish(kRemote, bytes);
        HttpDownloader downloader;
        Prepare(downloader, server.Host());
        const std::string local = Local(std::string("f") + c.address);

        DownloadResult result = kDownloadNotConnected;
        std::thread transfer([&] {
            result = c.attempts ? downloader.DownloadFileWithRetry(kRemote, local.c_str())
                                : downloader.DownloadFile(kRemote, local.c_str());
        });
        ASSERT_TRUE(AwaitSize(local, 300000, 10000));
        pace_.Pause();
        // The pause has taken hold once the host's answer has ended: the launcher let it go.
        ASSERT_TRUE(server.AwaitSentAnswers(1, 5000));
        const uint64_t held = SizeOf(local);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.SentAnswers().size(), 1u);
        EXPECT_EQ(SizeOf(local), held);
        EXPECT_LT(held, bytes.size());

        pace_.Resume();
        transfer.join();
        EXPECT_EQ(result, kDownloadOk);
        EXPECT_EQ(ReadFileBytes(local), bytes);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[1].starts_with(std::string(kRequestLine) + "\tRange: bytes=" +
                                            std::to_string(held) + "-\tIf-Range: "))
            << requests[1];
        const std::vector<std::string> log = LogLines();
        EXPECT_EQ(CountOf(log, "[HTTP] Paused vt/data/f.bin"), 1u);
        EXPECT_EQ(CountOf(log, "[HTTP] Resume vt/data/f.bin from " + std::to_string(held)), 1u);
    }
}

// Cancel while paused still asks the player at once, and Yes ends the transfer as it always did.
TEST_F(PacedDownloadTest, TheStopQuestionComesWhilePaused) {
    HttpTestServer server("127.0.0.31");
    ASSERT_TRUE(server.Ready());
    server.Publish(kRemote, Pattern(100000));
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    ScriptedAnswers answers({IDYES});
    pace_.Pause();
    DownloadResult result = kDownloadNotConnected;
    std::thread transfer([&] { result = downloader.DownloadFileWithRetry(kRemote, Local("f.bin").c_str()); });
    ASSERT_TRUE(server.AwaitSentAnswers(1, 5000));
    CheckCancelRequested = 1;
    transfer.join();
    EXPECT_EQ(result, kDownloadCancelled);
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// At 1 MB/s a file of 6 MB cannot come in less than 5 seconds (a lower bound only: a slow
// machine may take longer), and it comes whole.
TEST_F(PacedDownloadTest, ASpeedLimitHoldsTheTransferToItsRate) {
    HttpTestServer server("127.0.0.32");
    ASSERT_TRUE(server.Ready());
    const std::string bytes = Pattern(6 * 1024 * 1024);
    server.Publish(kRemote, bytes);
    HttpDownloader downloader;
    Prepare(downloader, server.Host());
    pace_.SetLimit(BytesPerSecondOf(1024), GetTickCount64());
    const std::string local = Local("f.bin");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(downloader.DownloadFileWithRetry(kRemote, local.c_str()), kDownloadOk);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_EQ(ReadFileBytes(local), bytes);
}

}  // namespace
