// Archives are outside input: whatever their bytes, extracting them must end in a counted error
// (never a crash, a hang or a file outside the target folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/core/rez/tests/rez_test_helpers.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace rez_test;

// The type code given to every otherwise well-formed resource entry in the cases below.
constexpr uint32_t kTxt = 0x545854;

// An archive of three data bytes "abc" at 60 and then one root listing.
std::string WithRootListing(const std::string& listing) {
    // The comment above puts "abc" at 60, so data ends at 63 (60 + 3), and the root listing starts
    // there, at 63, with the listing's own length as its size.
    return Header(63, 63, static_cast<uint32_t>(listing.size())) + "abc" + listing;
}

struct DamageCase {
    const char* what;
    std::string bytes;
    const char* message;  // expected among the messages
};

std::vector<DamageCase> DamageCases() {
    const std::string resource = ResourceEntry(60, 3, kTxt, "A");
    // The placeholder only measures the entry's length. The LOOP entry below differs from it only
    // in its numbers, so at 63 with this size it describes exactly the root listing that contains
    // it.
    const uint32_t loopSize = static_cast<uint32_t>(SubdirectoryEntry(0, 0, "LOOP").size());
    // Root listing at 63 holds C; C's listing (at 63 + its size) points back at the root.
    const std::string child = SubdirectoryEntry(63, 0, "C");
    const uint32_t rootSize = static_cast<uint32_t>(child.size());
    // Both entries have one-letter names, so each is rootSize long: the root's C entry points at
    // C's listing right after it, and that listing's P entry points back at 63.
    const std::string rootToChild = SubdirectoryEntry(63 + rootSize, rootSize, "C");
    const std::string childToRoot = SubdirectoryEntry(63, rootSize, "P");
    // The cases fall into three groups. Bad data ranges must fail as an unloadable resource, with
    // 0xFFFFFFF0 + 0x20 wrapping past 32 bits. Broken listings, loops, truncation and foreign
    // bytes must fail the open. Names that climb out, use separators or drives, or are dot names
    // must fail creation inside the target.
    return {
        {"data beyond the end of the file", WithRootListing(ResourceEntry(60, 1000, kTxt, "A")),
         "ERROR! Unable to load resource. Name = A\n"},
        {"data position overflows",
         WithRootListing(ResourceEntry(0xFFFFFFF0u, 0x20, kTxt, "A")),
         "ERROR! Unable to load resource. Name = A\n"},
        {"data inside the header", WithRootListing(ResourceEntry(10, 3, kTxt, "A")),
         "ERROR! Unable to load resource. Name = A\n"},
        {"listing runs past its size",
         Header(63, 63, static_cast<uint32_t>(resource.size() - 2)) + "abc" + resource,
         "\nFailed to open file "},
        {"key words run past the listing",
         WithRootListing(ResourceEntry(60, 3, kTxt, "A", 0xFFFFFFFFu)), "\nFailed to open file "},
        {"root listing beyond the end", Header(63, 1000, 40) + "abc" + resource,
         "\nFailed to open file "},
        {"root listing position overflows", Header(63, 0xFFFFFFF0u, 0x20) + "abc" + resource,
         "\nFailed to open file "},
        {"subdirectory is its own listing", WithRootListing(SubdirectoryEntry(63, loopSize, "LOOP")),
         "\nFailed to open file "},
        {"subdirectory points back at its parent",
         Header(63, 63, rootSize) + "abc" + rootToChild + childToRoot, "\nFailed to open file "},
        {"resource name climbs out", WithRootListing(ResourceEntry(60, 3, kTxt, "..\\EVIL")),
         "ERROR! Unable to create file: "},
        {"resource name with a slash", WithRootListing(ResourceEntry(60, 3, kTxt, "../EVIL")),
         "ERROR! Unable to create file: "},
        {"resource name with a drive", WithRootListing(ResourceEntry(60, 3, kTxt, "C:EVIL")),
         "ERROR! Unable to create file: "},
        {"resource name of dots", WithRootListing(ResourceEntry(60, 3, 0, "..")),
         "ERROR! Unable to create file: "},
        {"type text with a separator", WithRootListing(ResourceEntry(60, 3, 0x2F2E2E2F, "X")),
         "ERROR! Unable to create file: "},
        {"directory named ..", WithRootListing(SubdirectoryEntry(0, 0, "..")),
         "ERROR! Unable to create directory.  Name = ..\n"},
        {"directory name with a separator", WithRootListing(SubdirectoryEntry(0, 0, "a\\..\\..")),
         "ERROR! Unable to create directory.  Name = a\\..\\..\n"},
        {"not a rez file", "hello, world", "\nFailed to open file "},
        {"header cut short", Header(63, 63, 0).substr(0, 40), "\nFailed to open file "},
    };
}

TEST(RezDamagedArchive, ExtractEndsInACountedErrorAndStaysInsideTheTarget) {
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        WriteFileBytes(folder / "a.rez", c.bytes);
        const fs::path target = folder / "out";
        const CommandRun extract = RunRez("X", folder / "a.rez", &target);
        // Every case must end negative, with its own message somewhere in the output.
        EXPECT_LT(extract.result, 0);
        EXPECT_NE(extract.messages.find(c.message), std::string::npos) << extract.messages;
        // Every file the run leaves in the scratch folder must be the archive itself or lie under
        // out/.
        for (const auto& [name, bytes] : ReadTree(folder.Path()))
            EXPECT_TRUE(name == "a.rez" || name.rfind("out/", 0) == 0) << name;
        // The result is not checked; the call only has to return.
        RunRez("V", folder / "a.rez", nullptr);  // listing it must be just as safe
    }
}

}  // namespace
