// Counting and extracting real cabinets made with gcab (make_test_cabinets.py, run by the build),
// with the posts the launcher window receives and the player's answers from a script.
#include "src/helpers/cabinet/cabinet_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/core/codes/launcher_notify.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/link_guard.h"
#include "src/messages/message_catalog.h"
#include "tests/support/folder_links.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_answers.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string Cabinet(const std::string& name) { return BuildPath("test_cabinets/" + name); }

class CabinetExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageCatalog::Instance().Load(SourcePath("src/programs/vexlaunch/lcmsg.gli").c_str());
        extractor_.SetNotifyWindow(window_.Window(), 1);
        extractor_.SetCancelFlag(&flag_);
    }

    int Extract(const std::string& cabinet, const fs::path& destination) {
        const int result = extractor_.ExtractAll(cabinet.c_str(), destination.string().c_str());
        window_.Pump(50);
        return result;
    }

    ScratchFolder scratch_;
    fs::path destination_ = scratch_ / "game";
    NotificationRecorder window_;
    CancelFlag flag_{0};
    CabinetExtractor extractor_;
};

TEST_F(CabinetExtractorTest, ExtractsNestedFoldersFromPlainAndCompressedCabinets) {
    for (const char* cabinet : {"nested_plain.cab", "nested_mszip.cab"}) {
        SCOPED_TRACE(cabinet);
        fs::remove_all(destination_);
        window_.Clear();
        ASSERT_EQ(Extract(Cabinet(cabinet), destination_), 1);
        EXPECT_EQ(ReadFileBytes(destination_ / "a" / "b" / "c.txt"), "nested file");
        EXPECT_EQ(ReadFileBytes(destination_ / "top.txt"), "top level");
        // The name of each file, then its advance once it is on the disk. A name's text is the
        // extractor's until its next post, so only the last one still reads as it was sent.
        EXPECT_EQ(window_.Codes(), (std::vector<uint32_t>{11, 2, 11, 2}));
        EXPECT_EQ(window_.Notifications().back().value, 1u);
        EXPECT_EQ(window_.Notifications()[2].text, "c.txt") << "the name without its folders";
    }
}

TEST_F(CabinetExtractorTest, WithProgressOffOnlyTheAdvancesArePosted) {
    ASSERT_EQ(extractor_.SetNotifyWindow(window_.Window(), 0), 1);
    ASSERT_EQ(Extract(Cabinet("nested_mszip.cab"), destination_), 1);
    EXPECT_EQ(window_.Codes(), (std::vector<uint32_t>{2, 2}));
}

TEST_F(CabinetExtractorTest, ReplacesAReadOnlyTarget) {
    fs::create_directories(destination_);
    const fs::path target = destination_ / "top.txt";
    WriteFileBytes(target, "an older, longer copy of the file");
    ASSERT_TRUE(SetFileAttributesA(target.string().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 1);
    EXPECT_EQ(ReadFileBytes(target), "top level");
}

TEST_F(CabinetExtractorTest, ATargetThatCannotBeWrittenFailsTheExtraction) {
    // A folder in the last file's place.
    fs::create_directories(destination_ / "a" / "b" / "c.txt" / "occupied");
    EXPECT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 0);
    EXPECT_EQ(ReadFileBytes(destination_ / "top.txt"), "top level");
    EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 1u);
}

TEST_F(CabinetExtractorTest, CountsFilesAndSizesWithoutWritingAnything) {
    ScratchFolder current(ScratchFolder::Enter::Yes);  // where a stray write would land
    ASSERT_EQ(extractor_.CountFiles(Cabinet("sizes.cab").c_str()), 1);
    EXPECT_EQ(extractor_.FileCount(), 3u);
    EXPECT_EQ(extractor_.TotalSize(), 60u);
    EXPECT_TRUE(fs::is_empty(current.Path()));
    window_.Pump(50);
    EXPECT_TRUE(window_.Notifications().empty());

    EXPECT_EQ(extractor_.CountFiles((scratch_ / "missing.cab").string().c_str()), 0);
    EXPECT_EQ(extractor_.FileCount(), 0u);
    EXPECT_EQ(extractor_.CountFiles(nullptr), 0);
}

// A raised flag is seen before the first file: the player either goes on (the flag comes down and
// everything is extracted) or stops (nothing is extracted and the flag stays up for the caller).
TEST_F(CabinetExtractorTest, AsksBeforeTheFirstFileWhenCancelIsRaised) {
    struct Case {
        int answer;
        int result;
        int32_t flagAfter;
        bool extracted;
    };
    for (const Case c : {Case{IDNO, 1, 0, true}, Case{IDYES, 0, 1, false}}) {
        SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
        fs::remove_all(destination_);
        window_.Clear();
        flag_ = 1;
        ScriptedAnswers player({c.answer});
        EXPECT_EQ(Extract(Cabinet("nested_mszip.cab"), destination_), c.result);
        EXPECT_EQ(flag_.load(), c.flagAfter);
        EXPECT_EQ(fs::exists(destination_ / "top.txt"), c.extracted);
        EXPECT_EQ(fs::exists(destination_ / "a" / "b" / "c.txt"), c.extracted);
        EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), c.extracted ? 2u : 0u);
        const auto asked = player.Asked();
        ASSERT_EQ(asked.size(), 1u) << "one question, then the flag is down or the run is over";
        EXPECT_EQ(asked[0].owner, window_.Window());
        EXPECT_EQ(asked[0].text, MessageCatalog::Instance().WideText(19));
        EXPECT_EQ(asked[0].caption, L"Message");
        EXPECT_EQ(asked[0].style, UINT{MB_YESNO | MB_ICONQUESTION});
    }
}

TEST_F(CabinetExtractorTest, ATruncatedCabinetFailsAndKeepsWhatWasWritten) {
    const std::string whole = ReadFileBytes(Cabinet("many_mszip.cab"));
    ASSERT_GT(whole.size(), 1000u);
    const fs::path truncated = scratch_ / "truncated.cab";
    WriteFileBytes(truncated, whole.substr(0, whole.size() / 2));

    EXPECT_EQ(Extract(truncated.string(), destination_), 0);
    const size_t written = window_.CountOf(kNotifyProgressAdvance);
    EXPECT_GT(written, 0u) << "the files before the cut are whole";
    EXPECT_LT(written, 24u);
    EXPECT_TRUE(fs::exists(destination_ / "data" / "file00.dat"));
    EXPECT_EQ(fs::file_size(destination_ / "data" / "file00.dat"), 40000u);
    // Counting reads only the file table, which lies before the cut; either answer is fine as
    // long as it does not claim more than the cabinet holds.
    if (extractor_.CountFiles(truncated.string().c_str()) == 1) {
        EXPECT_LE(extractor_.FileCount(), 24u);
    }
}

// Names from the download host that point at a root, a drive or above the destination are
// refused: the run ends there, as a failure, and nothing lands outside the destination.
TEST_F(CabinetExtractorTest, RefusesEntriesThatWouldLandOutsideTheDestination) {
    const fs::path destination = scratch_ / "deep" / "game";
    for (const char* cabinet : {"hostile_climb.cab", "hostile_climb_deep.cab", "hostile_root.cab",
                                "hostile_drive.cab", "hostile_device.cab",
                                "hostile_final_dot.cab"}) {
        SCOPED_TRACE(cabinet);
        fs::remove_all(scratch_ / "deep");
        window_.Clear();
        EXPECT_EQ(Extract(Cabinet(cabinet), destination), 0);
        EXPECT_EQ(ReadFileBytes(destination / "good.txt"), "good");
        EXPECT_FALSE(fs::exists(destination / "after.txt")) << "the run ends at the refusal";
        EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 1u);
        for (const fs::path& folder : {scratch_.Path(), scratch_ / "deep", destination}) {
            EXPECT_FALSE(fs::exists(folder / "evil.txt")) << folder;
        }
        EXPECT_FALSE(fs::exists("C:\\evil.txt"));
    }
}

TEST_F(CabinetExtractorTest, MissingArgumentsAndWindowsAreRefused) {
    EXPECT_EQ(extractor_.ExtractAll(nullptr, destination_.string().c_str()), 0);
    EXPECT_EQ(extractor_.ExtractAll(Cabinet("nested_plain.cab").c_str(), nullptr), 0);
    EXPECT_FALSE(fs::exists(destination_));
    EXPECT_EQ(extractor_.SetNotifyWindow(nullptr, 1), 0);
    // The refused call left the window in place.
    ASSERT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 1);
    EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 2u);
}

// Every file in the cabinet, as a whole extraction into an empty folder writes it.
std::map<std::string, std::string> WholeExtraction(CabinetExtractor& extractor,
                                                   const std::string& cabinet,
                                                   const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (extractor.ExtractAll(cabinet.c_str(), folder.string().c_str()) != 1) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    return files;
}

std::vector<std::string> SideFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".vexnew") found.push_back(entry.path().string());
    return found;
}

// A file that replaces an existing one is written beside it and moved over it once whole: an
// extraction that fails part-way (here: a cabinet cut in half, as a cut download leaves it)
// leaves every existing file either as it was or as the cabinet has it, never cut or gone.
// Before, the old file was deleted first, and the file at the cut was lost.
TEST_F(CabinetExtractorTest, AFailureNeverLeavesAReplacedFileCutOrGone) {
    const std::map<std::string, std::string> reference =
        WholeExtraction(extractor_, Cabinet("gvi_first_mszip.cab"), scratch_ / "reference");
    ASSERT_EQ(reference.size(), 25u);
    const std::string whole = ReadFileBytes(Cabinet("gvi_first_mszip.cab"));
    const fs::path truncated = scratch_ / "truncated.cab";
    WriteFileBytes(truncated, whole.substr(0, whole.size() / 2));
    for (const auto& [name, bytes] : reference) {
        fs::create_directories((destination_ / name).parent_path());
        WriteFileBytes(destination_ / name, "old " + name);
    }
    window_.Clear();

    EXPECT_EQ(Extract(truncated.string(), destination_), 0);
    size_t replaced = 0;
    for (const auto& [name, bytes] : reference) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(destination_ / name));
        const std::string now = ReadFileBytes(destination_ / name);
        if (now == bytes) {
            ++replaced;
        } else {
            EXPECT_EQ(now, "old " + name);
        }
    }
    EXPECT_GT(replaced, 0u) << "the files before the cut were replaced";
    EXPECT_LT(replaced, 24u);
    EXPECT_EQ(ReadFileBytes(destination_ / "gvi.dat"), "old gvi.dat") << "a failed run keeps it";
    EXPECT_TRUE(SideFiles(destination_).empty());
}

// gvi.dat says which version is installed, so it goes in last: a run that fails part-way
// leaves none (the next start installs again instead of taking a half-written game as
// current); a whole run puts it in place, and no side file stays. The name is compared without
// regard to case, and only at the top: data\gvi.dat is an ordinary file.
TEST_F(CabinetExtractorTest, GviDatIsPutInPlaceOnlyAfterEveryOtherFile) {
    const std::string whole = ReadFileBytes(Cabinet("gvi_first_mszip.cab"));
    const std::map<std::string, std::string> reference =
        WholeExtraction(extractor_, Cabinet("gvi_first_mszip.cab"), scratch_ / "reference");
    ASSERT_EQ(reference.count("gvi.dat"), 1u);
    struct Case {
        const char* label;
        std::string cabinet;
        int result;
    };
    const Case cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), 0},
        {"whole", whole, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(destination_);
        const fs::path cabinet = scratch_ / "package.cab";
        WriteFileBytes(cabinet, c.cabinet);
        window_.Clear();
        EXPECT_EQ(Extract(cabinet.string(), destination_), c.result);
        EXPECT_TRUE(fs::exists(destination_ / "data" / "file00.dat"));
        EXPECT_EQ(fs::exists(destination_ / "gvi.dat"), c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(ReadFileBytes(destination_ / "gvi.dat"), reference.at("gvi.dat"));
            EXPECT_EQ(window_.CountOf(kNotifyProgressAdvance), 25u);
        }
        EXPECT_TRUE(SideFiles(destination_).empty());
    }
}

// The caller's last check runs once every other file is written and before gvi.dat is moved
// into place, with gvi.dat's side file whole; it may put its own record in first (the keyed
// installation puts the release's manifest there). When it answers no, gvi.dat stays out and its
// side file goes; a cabinet without gvi.dat gets the check too, with no side file.
TEST_F(CabinetExtractorTest, TheLastCheckComesJustBeforeGviDatAndCanKeepItOut) {
    const std::map<std::string, std::string> reference =
        WholeExtraction(extractor_, Cabinet("gvi_first_mszip.cab"), scratch_ / "reference");
    struct Case {
        const char* cabinet;
        bool answer;
        int result;
        bool sideGiven;
    };
    const Case cases[] = {
        {"gvi_first_mszip.cab", true, 1, true},
        {"gvi_first_mszip.cab", false, 0, true},
        {"nested_plain.cab", true, 1, false},
        {"nested_plain.cab", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cabinet) + (c.answer ? " yes" : " no"));
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        WriteFileBytes(destination_ / "gvi.dat", "old gvi.dat");
        int calls = 0;
        extractor_.SetBeforeDocument([&](const char* side) {
            ++calls;
            EXPECT_EQ(side != nullptr, c.sideGiven);
            if (side != nullptr) {
                EXPECT_EQ(ReadFileBytes(side), reference.at("gvi.dat")) << "written whole";
                EXPECT_EQ(fs::path(side).filename(), "gvi.dat.vexnew");
            }
            // Every other file is in place; the old record still is.
            EXPECT_EQ(ReadFileBytes(destination_ / "gvi.dat"), "old gvi.dat");
            const fs::path last = c.sideGiven ? destination_ / "data" / "file23.dat"
                                              : destination_ / "a" / "b" / "c.txt";
            EXPECT_TRUE(fs::exists(last));
            return c.answer;
        });
        EXPECT_EQ(Extract(Cabinet(c.cabinet), destination_), c.result);
        EXPECT_EQ(calls, 1);
        const bool placed = c.sideGiven && c.answer;
        EXPECT_EQ(ReadFileBytes(destination_ / "gvi.dat"),
                  placed ? reference.at("gvi.dat") : std::string("old gvi.dat"));
        EXPECT_TRUE(SideFiles(destination_).empty());
    }
    // A run that fails before its end is not checked.
    const std::string whole = ReadFileBytes(Cabinet("gvi_first_mszip.cab"));
    const fs::path cut = scratch_ / "cut.cab";
    WriteFileBytes(cut, whole.substr(0, whole.size() / 2));
    int calls = 0;
    extractor_.SetBeforeDocument([&](const char*) { return ++calls != 0; });
    EXPECT_EQ(Extract(cut.string(), destination_), 0);
    EXPECT_EQ(calls, 0);
}

// A side file that a cut run left behind (even read-only) is written again and moved.
TEST_F(CabinetExtractorTest, ASideFileLeftByACutRunIsWrittenAgain) {
    fs::create_directories(destination_);
    WriteFileBytes(destination_ / "top.txt", "old");
    WriteFileBytes(destination_ / "top.txt.vexnew", "half of a cut run's copy");
    ASSERT_TRUE(SetFileAttributesA((destination_ / "top.txt.vexnew").string().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 1);
    EXPECT_EQ(ReadFileBytes(destination_ / "top.txt"), "top level");
    EXPECT_TRUE(SideFiles(destination_).empty());
}

// Only the names the release accounts for are written: the first other name ends the extraction,
// nothing is written for it, and the caller learns that the check refused it.
TEST_F(CabinetExtractorTest, ANameTheCheckRefusesEndsTheExtraction) {
    std::vector<std::string> asked;
    extractor_.SetEntryCheck([&asked](const char* name) {
        asked.emplace_back(name);
        return std::string(name) != "top.txt";
    });
    const ScratchFolder logFolder(ScratchFolder::Enter::Yes);  // the log goes there
    OpenLauncherLog();
    EXPECT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 0);
    CloseLauncherLog();
    EXPECT_TRUE(extractor_.EntryRefused());
    EXPECT_FALSE(fs::exists(destination_ / "top.txt"));
    EXPECT_EQ(asked.back(), "top.txt");
    EXPECT_NE(ReadFileBytes(logFolder / "launcher.log")
                  .find("\t[ERROR] ExtractAll >> Not In Release\r\n\t>> top.txt\r\n"),
              std::string::npos);

    extractor_.SetEntryCheck([](const char*) { return true; });
    EXPECT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 1);
    EXPECT_FALSE(extractor_.EntryRefused());
}

// Below a folder guarded against links, a link on an entry's way refuses the entry: nothing
// reaches the folder it points at.
TEST_F(CabinetExtractorTest, ALinkOnTheWayInAGuardedFolderIsRefused) {
    const fs::path canary = scratch_ / "canary";
    fs::create_directories(canary);
    WriteFileBytes(canary / "precious.txt", "canary");
    fs::create_directories(destination_);
    if (!MakeFolderLink((destination_ / "a").string(), canary.string()))
        GTEST_SKIP() << "this system cannot make a folder link";
    GuardLinksBelow(destination_.string().c_str());
    EXPECT_EQ(Extract(Cabinet("nested_plain.cab"), destination_), 0);
    ForgetGuardedFolders();
    EXPECT_EQ(std::distance(fs::directory_iterator(canary), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFileBytes(canary / "precious.txt"), "canary");
    RemoveLink((destination_ / "a").string());
}

}  // namespace
