/*
 * Checks RezArchive end to end. Each test opens an archive in a scratch folder, creating, updating
 * or reading it as the test needs. It changes the archive through directories and resources and
 * closes it. It then reads the raw file to check the header words at 22 (end of data), 26 and 30
 * (root listing position and size) and the padding byte at 59, and often reopens the archive to
 * read back. One case builds an archive byte by byte; another opens a plain folder as an archive.
 */
#include "src/core/rez/rez_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/rez/rez_folder_entry_file.h"
#include "src/core/rez/rez_format.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace {

using rez_test::NativePath;
using rez_test::WordAt;

constexpr uint32_t kTxt = 0x545854;

std::vector<std::string> SubdirectoryNames(const RezDirectory& directory) {
    std::vector<std::string> names;
    for (RezDirectory* sub = directory.FirstSubdirectory(); sub != nullptr;
         sub = directory.NextSubdirectory(sub))
        names.push_back(sub->Name());
    return names;
}

// Names of the entries of the root listing, in file order.
std::vector<std::string> RootListingNames(const std::string& file) {
    // The header holds the root listing's position at offset 26 and its size at 30; the listing is
    // parsed in place from the file's bytes.
    const uint32_t position = WordAt(file, 26);
    const uint32_t size = WordAt(file, 30);
    std::vector<std::string> names;
    rez_format::ParseListing(reinterpret_cast<const uint8_t*>(file.data()) + position, size,
                             [&](const auto& entry) { names.emplace_back(entry.name); });
    return names;
}

RezResource* StoreResource(RezDirectory* directory, const char* name, uint32_t type,
                           const std::string& bytes) {
    // Works as a caller would: a fresh resource has position 0, so SaveData appends its bytes at
    // the archive's next write position. UnloadData then frees the buffer, so later reads come
    // from the file.
    RezResource* resource = directory->CreateResource(0, name, type);
    if (resource == nullptr) return nullptr;
    std::memcpy(resource->AllocateData(static_cast<uint32_t>(bytes.size())), bytes.data(),
                bytes.size());
    resource->SaveData();
    resource->UnloadData();
    return resource;
}

class RezArchiveTest : public ::testing::Test {
protected:
    std::string ArchivePath() const { return NativePath(folder_ / "a.rez"); }
    std::string ArchiveBytes() const { return ReadFileBytes(folder_ / "a.rez"); }

    ScratchFolder folder_;
};

// The hash tables' order is the order of the listings on disk.
TEST_F(RezArchiveTest, SubdirectoriesIterateByBucketMostRecentFirstAndAreWrittenSo) {
    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, 0), 1);
    RezDirectory* root = archive.GetRootDirectory();
    for (const char* name : {"A", "BB", "CC"}) ASSERT_NE(root->AddSubdirectory(name), nullptr);
    // "bb" clashes with "BB" because subdirectory names are compared without regard to letter
    // case.
    EXPECT_EQ(root->AddSubdirectory("bb"), nullptr);
    EXPECT_EQ(root->FindSubdirectory("missing"), nullptr);
    EXPECT_EQ(root->FindSubdirectory("cc")->Name(), "CC");
    // CC, added after BB, is iterated before it and after A, and the root listing written at Close
    // keeps that same order.
    EXPECT_EQ(SubdirectoryNames(*root), (std::vector<std::string>{"A", "CC", "BB"}));
    ASSERT_EQ(archive.Close(), 1);
    EXPECT_EQ(RootListingNames(ArchiveBytes()), (std::vector<std::string>{"A", "CC", "BB"}));
}

TEST_F(RezArchiveTest, AnEmptyArchiveHasAnEmptyRootListingRightAfterThePadding) {
    const uint8_t padding = 7;
    {
        RezArchive archive;
        // The test expects 7 padding bytes from 0x307, so the bits above the argument's low byte
        // add no padding.
        ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, 0x300 + padding), 1);
        ASSERT_EQ(archive.Close(), 1);
    }
    const std::string file = ArchiveBytes();
    // The 60-byte header plus 7 padding bytes gives 67, which is also where the empty root listing
    // starts.
    ASSERT_EQ(file.size(), 60u + padding);
    EXPECT_EQ(WordAt(file, 22), 60u + padding);  // end of data
    EXPECT_EQ(WordAt(file, 26), 60u + padding);  // root listing position
    EXPECT_EQ(WordAt(file, 30), 0u);             // root listing size
    // The padding length is stored XORed with the mask, so XORing the byte again recovers 7.
    EXPECT_EQ(static_cast<uint8_t>(file[59]), padding ^ rez_format::kPaddingLengthMask);
    RezArchive reopened;
    ASSERT_EQ(reopened.Open(ArchivePath().c_str(), 1, 0, 0), 1);
    EXPECT_EQ(reopened.GetRootDirectory()->FirstSubdirectory(), nullptr);
    EXPECT_EQ(reopened.GetRootDirectory()->FirstTypeGroup(), nullptr);
}

TEST_F(RezArchiveTest, ClosingAReadOnlyArchiveWritesNothing) {
    {
        RezArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, 3), 1);
        StoreResource(archive.GetRootDirectory(), "A", kTxt, "text");
        archive.Close();
    }
    const std::string before = ArchiveBytes();
    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 1, 0, 0), 1);
    EXPECT_EQ(archive.Close(), 1);
    EXPECT_EQ(ArchiveBytes(), before);  // the header's random bytes would have changed
}

TEST_F(RezArchiveTest, DataAddedOnUpdateStartsPaddingBytesAfterTheOldEnd) {
    const uint8_t padding = 9;
    {
        RezArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, padding), 1);
        StoreResource(archive.GetRootDirectory(), "OLD", kTxt, "old bytes");
        archive.Close();
    }
    const std::string first = ArchiveBytes();
    const uint32_t oldEnd = WordAt(first, 22);
    // 60 header bytes, 9 padding bytes and the 9 bytes of "old bytes" give 78.
    ASSERT_EQ(oldEnd, 60u + padding + 9);
    {
        RezArchive archive;
        ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 0, 0), 1);
        RezResource* added = StoreResource(archive.GetRootDirectory(), "NEW", kTxt, "new!");
        // An update leaves a gap of the padding length after the old end: 78 + 9 = 87.
        EXPECT_EQ(added->Position(), oldEnd + padding);
        EXPECT_EQ(archive.IsSorted(), 0);
        archive.Close();
    }
    const std::string second = ArchiveBytes();
    EXPECT_EQ(second.substr(oldEnd + padding, 4), "new!");
    // Byte 59 now holds the mask alone, which records a padding of 0, while the first padding
    // bytes from 60 on stay as they were.
    EXPECT_EQ(static_cast<uint8_t>(second[59]), rez_format::kPaddingLengthMask);
    EXPECT_EQ(second.substr(60, padding), first.substr(60, padding));

    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 1, 0, 0), 1);
    RezResource* old = archive.GetRootDirectory()->FindResource("old", kTxt);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old->LoadData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(old->LoadData()), old->Size()), "old bytes");
}

TEST_F(RezArchiveTest, ResourcesClashOnNameAndTypeRegardlessOfCase) {
    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, 0), 1);
    RezDirectory* root = archive.GetRootDirectory();
    RezResource* empty = root->CreateResource(0, "Name", kTxt);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(root->CreateResource(0, "NAME", kTxt), nullptr);
    // The same name with another type does not clash.
    EXPECT_NE(root->CreateResource(0, "NAME", 0x444154), nullptr);
    EXPECT_EQ(root->FindResource("name", kTxt), empty);
    EXPECT_EQ(root->FindResource("name", 0x123), nullptr);
    EXPECT_EQ(empty->SaveData(), 1);  // size 0: nothing to store
    // LoadData returns none for a size of 0 before it looks at any file.
    EXPECT_EQ(empty->LoadData(), nullptr);
}

TEST_F(RezArchiveTest, ReplacingDataAppendsANewCopyAndLeavesTheOldOne) {
    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 0, 1, 0), 1);
    RezResource* resource = StoreResource(archive.GetRootDirectory(), "R", kTxt, "first");
    const uint32_t firstPosition = resource->Position();
    // Sorted is set by hand so the test can see AllocateData clear it.
    archive.SetSorted(1);
    std::memcpy(resource->AllocateData(6), "second", 6);
    EXPECT_EQ(archive.IsSorted(), 0);
    ASSERT_EQ(resource->SaveData(), 1);
    // AllocateData reset the position to 0, so SaveData appended the new copy right after the 5
    // bytes of "first" instead of writing over them.
    EXPECT_EQ(resource->Position(), firstPosition + 5);
    archive.Close();
    EXPECT_EQ(ArchiveBytes().substr(firstPosition, 11), "firstsecond");
}

// The listing lists A as TXT, A as DAT and a as TXT: the last one repeats the first.
TEST_F(RezArchiveTest, TheFirstListingEntryOfANameWins) {
    using namespace rez_test;
    const std::string data = "txtdat";
    // The data "txtdat" lies at 60..65 with the listing right after it at 66. "A" TXT is bytes
    // 60..62 (size 3), "A" DAT is 63..65, and "a" TXT covers all six bytes.
    const std::string listing = ResourceEntry(60, 3, kTxt, "A") + ResourceEntry(63, 3, 0x444154, "A") +
                                ResourceEntry(60, 6, kTxt, "a");
    WriteFileBytes(folder_ / "a.rez", Header(66, 66, static_cast<uint32_t>(listing.size())) + data + listing);
    RezArchive archive;
    ASSERT_EQ(archive.Open(ArchivePath().c_str(), 1, 0, 0), 1);
    RezResource* text = archive.GetRootDirectory()->FindResource("A", kTxt);
    ASSERT_NE(text, nullptr);
    // Size 3 shows that the first entry was kept and the later "a" TXT entry was dropped.
    EXPECT_EQ(text->Size(), 3u);
    EXPECT_NE(archive.GetRootDirectory()->FindResource("a", 0x444154), nullptr);
}

TEST_F(RezArchiveTest, AFolderOpensReadOnlyAsAnUpperCasedTree) {
    rez_test::WriteTree(folder_.Path(), {{"src/readme.txt", "hello"}, {"src/Sub/a.b.dtx", "xyz"},
                                         {"src/Sub/data.toolong", "12"}});
    const std::string source = NativePath(folder_ / "src");
    RezArchive archive;
    // A folder cannot be opened for update: Open returns 0.
    EXPECT_EQ(archive.Open(source.c_str(), 0, 0, 0), 0);
    RezArchive folderArchive;
    ASSERT_EQ(folderArchive.Open(source.c_str(), 1, 0, 0), 1);
    RezDirectory* root = folderArchive.GetRootDirectory();
    RezResource* readme = root->FindResource("README", kTxt);
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->Name(), "README");
    ASSERT_NE(readme->LoadData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(readme->LoadData()), readme->Size()), "hello");
    RezDirectory* sub = root->FindSubdirectory("SUB");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->Name(), "SUB");
    // Only the last dot splits off the type, so "a.b.dtx" becomes the name "A.B" with type DTX.
    EXPECT_NE(sub->FindResource("A.B", RezArchive::TypeCodeFromText("DTX")), nullptr);
    RezResource* longName = sub->FindResource("DATA.toolong", 0);
    ASSERT_NE(longName, nullptr);
    // An extension of more than 4 characters stays in the name as written, with type 0; only the
    // part before it is upper-cased.
    EXPECT_EQ(longName->Name(), "DATA.toolong");
    EXPECT_EQ(longName->Size(), 2u);
}

}  // namespace
