// The recovery after a failed archive step: its fixed order, its posts and the player's choice.
#include "src/tasks/update_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/messages/message_catalog.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_answers.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from a game folder holding the archive whose step failed, a second archive
// packed earlier that the recovery must leave alone, and a temporary folder of three files; tests
// swap archive_ or temp_ before calling Fail to change what the recovery finds.
class UpdateFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The player's question is message 39 of this catalog; without loading it, the asked text
        // could not be compared with a non-empty catalog entry.
        MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
        fs::create_directories(game_ / "game");
        archive_ = (game_ / "game" / "Maps.rez").string();
        WriteFileBytes(archive_, "half-written archive");
        WriteFileBytes(game_ / "game" / "Other.rez", "packed earlier in this run");
        temp_ = (game_ / "temp").string();
        // There are three files at three depths (gvi.dat, Maps/a.dat and Maps/town/b.dat), and the
        // recovery's deletions post one code 2 for each, so the tests expect exactly three such
        // posts before the final one.
        fs::create_directories(game_ / "temp" / "Maps" / "town");
        WriteFileBytes(game_ / "temp" / "gvi.dat", "x");
        WriteFileBytes(game_ / "temp" / "Maps" / "a.dat", "x");
        WriteFileBytes(game_ / "temp" / "Maps" / "town" / "b.dat", "x");
    }

    // Runs the recovery against the recorder's window and waits up to 5000 ms for its final post;
    // the default step is a failed unpack, after which the archive is deleted.
    void Fail(FailedStep step = FailedStep::Unpack) {
        UG_FailProcess(recorder_.Window(), archive_.c_str(), temp_.c_str(), step);
        ASSERT_TRUE(recorder_.WaitForFinal(5000));
    }

    ScratchFolder game_{ScratchFolder::Enter::Yes};  // the log is written here
    std::string archive_;
    std::string temp_;
    NotificationRecorder recorder_;
};

TEST_F(UpdateFailureTest, CleansUpThenRetriesWhenThePlayerSaysYes) {
    OpenLauncherLog();
    ScriptedAnswers player({IDYES});
    Fail();
    CloseLauncherLog();

    // Three files of the temporary folder, one progress step each, then the retry.
    EXPECT_EQ(recorder_.Codes(), (std::vector<uint32_t>{2, 2, 2, kNotifyUpdateNeeded}));
    EXPECT_FALSE(fs::exists(archive_));
    EXPECT_TRUE(fs::exists(game_ / "game" / "Other.rez"));
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(ReadFileBytes(game_ / "launcher.log"), "UG_FailProcess: " + archive_ + "\r\n");

    const auto asked = player.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].owner, recorder_.Window());
    EXPECT_EQ(asked[0].text, MessageCatalog::Instance().WideText(39));
    EXPECT_FALSE(asked[0].text.empty());
    EXPECT_EQ(asked[0].caption, L"Vantorel");
    EXPECT_EQ(asked[0].style, static_cast<UINT>(MB_YESNO));
}

TEST_F(UpdateFailureTest, ClosesTheLauncherOnAnyOtherAnswer) {
    for (int answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer);
        // Rebuilds the files that the previous answer's run deleted and clears its posts, so IDNO
        // and IDCANCEL each start from the same folder.
        SetUp();
        recorder_.Clear();
        ScriptedAnswers player({answer});
        Fail();
        EXPECT_EQ(recorder_.Notifications().back().code, kNotifyCloseLauncher);
        EXPECT_EQ(recorder_.CountOf(kNotifyUpdateNeeded), 0u);
        EXPECT_FALSE(fs::exists(archive_));
    }
}

// A failed pack never moved its new copy over the archive, so the archive is whole and stays;
// the rest of the recovery is the same.
TEST_F(UpdateFailureTest, AFailedPackKeepsTheArchive) {
    OpenLauncherLog();
    ScriptedAnswers player({IDYES});
    Fail(FailedStep::Pack);
    CloseLauncherLog();

    EXPECT_EQ(recorder_.Codes(), (std::vector<uint32_t>{2, 2, 2, kNotifyUpdateNeeded}));
    EXPECT_EQ(ReadFileBytes(archive_), "half-written archive");
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(ReadFileBytes(game_ / "launcher.log"), "UG_FailProcess: " + archive_ + "\r\n");
    EXPECT_EQ(player.Asked().size(), 1u);
}

TEST_F(UpdateFailureTest, GoesOnToTheQuestionWhenNothingCanBeDeleted) {
    ScriptedAnswers player({IDYES});
    // Neither path exists, so no deletion posts appear, and the only post is the retry that
    // follows the Yes.
    archive_ = (game_ / "game" / "Missing.rez").string();
    temp_ = (game_ / "no-such-folder").string();
    Fail();
    EXPECT_EQ(recorder_.Codes(), (std::vector<uint32_t>{kNotifyUpdateNeeded}));
    EXPECT_EQ(player.Asked().size(), 1u);
}

}  // namespace
