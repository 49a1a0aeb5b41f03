#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/rez/rez_archive.h"
#include "src/core/rez/rez_disk_file.h"
#include "src/core/rez/rez_folder_entry_file.h"
#include "src/core/rez/rez_folder_source.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace {

using rez_test::NativePath;

// Counts the disk errors the file layer reports, and never asks for a retry.
class CountingArchive : public RezArchive {
public:
    int OnDiskError() override {
        ++diskErrors;
        return 0;
    }
    int diskErrors = 0;
};

TEST(RezDiskFile, OpenModesFollowTheTwoFlags) {
    ScratchFolder folder;
    CountingArchive archive;
    const std::string missing = NativePath(folder / "missing.rez");
    RezDiskFile file(archive);
    EXPECT_EQ(file.Open(missing.c_str(), 0, 0), 0);  // r+b needs the file
    EXPECT_EQ(file.Open(missing.c_str(), 1, 1), 0);  // create and read-only: refused
    EXPECT_EQ(archive.diskErrors, 1);                // only the real attempt reached the disk
    ASSERT_EQ(file.Open(missing.c_str(), 0, 1), 1);
    EXPECT_STREQ(file.GetFileName(), missing.c_str());
    EXPECT_EQ(file.Write(10, 2, 3, "abc"), 3u);
    EXPECT_EQ(file.Close(), 1);
    EXPECT_EQ(ReadFileBytes(folder / "missing.rez"), std::string(12, '\0') + "abc");
}

// A file written through this layer reaches the disk before it is closed, and the write seam
// is told so with its path; a file opened only for reading is neither.
TEST(RezDiskFile, AWrittenFileIsOnTheDiskBeforeItIsClosed) {
    ScratchFolder folder;
    CountingArchive archive;
    std::vector<std::string> committed;
    SetRezCommitObserver(
        [](const char* path, void* seen) {
            static_cast<std::vector<std::string>*>(seen)->push_back(path);
        },
        &committed);
    const std::string written = NativePath(folder / "w.rez");
    RezDiskFile file(archive);
    ASSERT_EQ(file.Open(written.c_str(), 0, 1), 1);
    EXPECT_EQ(file.Write(0, 0, 3, "abc"), 3u);
    EXPECT_EQ(file.Close(), 1);
    ASSERT_EQ(file.Open(written.c_str(), 1, 0), 1);
    EXPECT_EQ(file.Close(), 1);
    SetRezCommitObserver(nullptr, nullptr);
    EXPECT_EQ(committed, std::vector<std::string>{written});
    EXPECT_EQ(archive.diskErrors, 0);
}

// A read that cannot be served in full fails: a truncated archive must not yield garbage.
TEST(RezDiskFile, ReadsAreAllOrNothing) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.rez", "0123456789");
    CountingArchive archive;
    RezDiskFile file(archive);
    ASSERT_EQ(file.Open(NativePath(folder / "a.rez").c_str(), 1, 0), 1);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(2, 1, 4, buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(file.Read(7, 0, 3, buffer), 3u);  // adjacent: no seek needed
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.Read(8, 0, 5, buffer), 0u);   // runs past the end
    EXPECT_EQ(file.Read(0xFFFFFFF0u, 0x20, 1, buffer), 0u);  // position overflows
    EXPECT_EQ(file.Read(0, 0, 2, buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "01");
    EXPECT_EQ(file.Write(0, 0, 2, "xy"), 0u);   // read-only stream
}

TEST(RezFolderSource, AFifthOpenEntryClosesTheOneOpenedFirst) {
    ScratchFolder folder;
    CountingArchive archive;
    RezFolderSource source(archive, 3);
    ASSERT_EQ(source.Open(nullptr, 1, 0), 1);
    RezFolderEntryFile* entries[5];
    for (int i = 0; i < 5; ++i) {
        const auto path = folder / ("f" + std::to_string(i));
        WriteFileBytes(path, "data" + std::to_string(i));
        entries[i] = source.CreateEntryFile(NativePath(path));
    }
    char buffer[5];
    for (int i = 0; i < 4; ++i) ASSERT_EQ(entries[i]->Read(999, 0, 5, buffer), 5u);
    EXPECT_EQ(source.OpenEntryCount(), 4);
    ASSERT_EQ(entries[4]->Read(0, 0, 5, buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "data4");
    EXPECT_EQ(source.OpenEntryCount(), 4);
    EXPECT_FALSE(entries[0]->IsOpen());
    EXPECT_TRUE(entries[1]->IsOpen());
    EXPECT_TRUE(entries[4]->IsOpen());
    EXPECT_EQ(entries[0]->Read(0, 1, 4, buffer), 4u);  // reopens on demand, closing entry 1
    EXPECT_FALSE(entries[1]->IsOpen());
    EXPECT_EQ(source.Close(), 1);
    EXPECT_EQ(source.OpenEntryCount(), 0);
    EXPECT_EQ(entries[0]->Open("x", 1, 0), 0);
}

}  // namespace
