// Archives of a Japanese game: names in code page 932, where the second byte of many characters
// is "\" (so, hyou, nou, juu, yo) or looks like a lower-case letter (tsu, te). Runs under Wine with
// the Japanese ANSI code page, and natively with code page 932 chosen, as the publisher's host
// vexrez packs. The files are written and read with the same narrow (ANSI) calls the commands
// use, so the names on disk are the code page's bytes on both.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/core/rez/rez_commands.h"
#include "src/core/rez/rez_file.h"
#include "src/core/rez/rez_patch.h"
#include "src/core/rez/rez_platform.h"
#include "src/core/rez/tests/rez_test_helpers.h"
#include "src/core/text/code_page.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shift_jis_names.h"

namespace {

using rez_test::ArchiveContents;
// Relative path (code page bytes) -> contents.
using Files = rez_test::Tree;

void WriteFile(const std::string& path, const std::string& bytes) {
    RezStream file(rez_platform::OpenFile(path, "wb"));
    ASSERT_TRUE(file) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
}

std::string ReadFile(const std::string& path) {
    RezStream file(rez_platform::OpenFile(path, "rb"));
    std::string bytes;
    char buffer[4096];
    for (size_t got; file && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

// Writes the files below `root`. Their relative paths separate folders with "/", which no second
// byte equals, and become "\" paths here, each folder made on the way.
void WriteFiles(const std::string& root, const Files& files) {
    rez_platform::CreateFolder(root);
    for (const auto& [relative, bytes] : files) {
        std::string path = root;
        size_t from = 0;
        for (size_t slash; (slash = relative.find('/', from)) != std::string::npos;) {
            path += "\\" + relative.substr(from, slash - from);
            rez_platform::CreateFolder(path);
            from = slash + 1;
        }
        WriteFile(path + "\\" + relative.substr(from), bytes);
    }
}

// Every file below `folder` (which ends in "\") with its contents. The names come from the
// system's listing, so a "\" inside them is a second byte, never a separator.
void CollectFiles(const std::string& folder, const std::string& prefix, Files& found) {
    const auto entries = rez_platform::ListFolder(folder);
    if (!entries) return;
    for (const rez_platform::FolderEntry& entry : *entries) {
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.isFolder)
            CollectFiles(folder + entry.name + "\\", prefix + entry.name + "\\", found);
        else
            found[prefix + entry.name] = ReadFile(folder + entry.name);
    }
}

Files FilesBelow(const std::string& folder) {
    Files found;
    CollectFiles(folder + "\\", "", found);
    return found;
}

class RezJapaneseNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows keeps its ANSI code page (this program runs with 932); elsewhere it is chosen.
        ASSERT_TRUE(ChooseCodePage(932)) << "this program must run with the Japanese code page";
    }
    void TearDown() override { ChooseCodePage(0); }  // POSIX: back to plain bytes

    std::string Path(const char* name) const { return rez_test::NativePath(folder_ / name); }

    // The paths go to the commands as bytes: a path object would convert them on Windows.
    static rez_test::CommandRun Run(const char* options, const std::string& archive,
                                    const std::string& folder, int packUnderFolderName = 0) {
        rez_test::CommandRun run;
        SetRezMessageSink(
            [](const char* text, void* to) { *static_cast<std::string*>(to) += text; },
            &run.messages);
        run.result =
            RunRezCommand(options, archive.c_str(), folder.c_str(), 0, packUnderFolderName);
        SetRezMessageSink(nullptr, nullptr);
        return run;
    }

    ScratchFolder folder_;
};

TEST_F(RezJapaneseNamesTest, CreateAndExtractKeepEveryDoubleByteCharacter) {
    struct Case {
        const char* file;      // in the folder that is packed, "/" between folders
        const char* resource;  // in the archive, and as extracted: "DIR\NAME.TYPE"
    };
    const Case cases[] = {
        {SJIS_SO "/" SJIS_HYOU ".txt", SJIS_SO "\\" SJIS_HYOU ".TXT"},
        {SJIS_NOU SJIS_JUU SJIS_YO ".dat", SJIS_NOU SJIS_JUU SJIS_YO ".DAT"},
        // Only ASCII letters are upper-cased: tsu and te keep their second bytes.
        {SJIS_TSUURU ".txt", SJIS_TSUURU ".TXT"},
        {SJIS_AITEMU ".dat", SJIS_AITEMU ".DAT"},
        // Differs from the tsu-ru above only by "C" against "c" in a second byte: another name.
        {SJIS_IIRU ".txt", SJIS_IIRU ".TXT"},
        {"a" SJIS_SO "b." SJIS_TSU, "A" SJIS_SO "B." SJIS_TSU},  // the type from the extension
        {SJIS_HYOU "x/y" SJIS_YO ".txt", SJIS_HYOU "X\\Y" SJIS_YO ".TXT"},
    };
    Files source;
    Files expected;
    for (const Case& c : cases) {
        source[c.file] = std::string("bytes of ") + c.file;
        expected[c.resource] = source[c.file];
    }
    WriteFiles(Path("src"), source);

    const auto create = Run("C", Path("a.rez"), Path("src"));
    EXPECT_EQ(create.result, 7) << create.messages;
    EXPECT_EQ(ArchiveContents(Path("a.rez")), expected);

    const auto extract = Run("X", Path("a.rez"), Path("out"));
    EXPECT_EQ(extract.result, 7) << extract.messages;
    EXPECT_EQ(FilesBelow(Path("out")), expected);
}

// The update packs "...\game\<archive>" below a top directory named after the folder's last
// component; an archive named hyou ends its folder path in a "\" byte.
TEST_F(RezJapaneseNamesTest, PackingUnderAFolderNameTakesItsLastWholeCharacters) {
    const std::string folder = Path("game") + "\\" SJIS_SO SJIS_HYOU;
    rez_platform::CreateFolder(Path("game"));
    WriteFiles(folder, {{"a.txt", "a"}});
    for (const std::string& path : {folder, folder + "\\"}) {
        SCOPED_TRACE(path);
        const auto create = Run("C", Path("a.rez"), path, 1);
        EXPECT_EQ(create.result, 1) << create.messages;
        EXPECT_EQ(ArchiveContents(Path("a.rez")), (Files{{SJIS_SO SJIS_HYOU "\\A.TXT", "a"}}));
    }
}

}  // namespace

// A patch in place finds, replaces, adds and drops members whose names end in a "\" byte, below
// a top directory whose name does too, exactly as unpacking, changing and packing again does.
TEST_F(RezJapaneseNamesTest, PatchingInPlaceKeepsEveryDoubleByteCharacter) {
    const Files installed = {{SJIS_SO SJIS_HYOU ".dat", "so hyou v1"},
                             {SJIS_NOU "/" SJIS_JUU ".dat", "nou juu v1"},
                             {SJIS_TSUURU ".txt", "tsu-ru"},
                             {"gone" SJIS_YO ".dat", "gone"}};
    // Member paths below the top directory hyou; replaced ones as unpacking names them, so the
    // rebuild replaces them on a file system that tells letter case apart too.
    const Files written = {{SJIS_SO SJIS_HYOU ".DAT", "so hyou v2"},
                           {SJIS_NOU "/" SJIS_JUU ".DAT", "nou juu v2"},
                           {SJIS_NOU "/" SJIS_YO SJIS_SO ".txt", "new below nou"},
                           {SJIS_AITEMU ".dat", "aitemu, new"}};
    const std::string removed = "gone" SJIS_YO ".dat";
    rez_platform::CreateFolder(Path("src"));
    WriteFiles(Path("src") + "\\" SJIS_HYOU, installed);
    WriteFiles(Path("staged"), written);
    for (const char* archive : {"patched.rez", "rebuilt.rez"})
        ASSERT_GE(Run("C", Path(archive), Path("src") + "\\" SJIS_HYOU, 1).result, 0);

    RezPatchChanges changes;
    changes.removed.push_back(SJIS_HYOU "\\" + removed);
    for (const auto& [relative, bytes] : written) {
        std::string member = relative;
        for (char& c : member)
            if (c == '/') c = '\\';
        changes.written.push_back({SJIS_HYOU "\\" + member, Path("staged") + "\\" + member});
    }
    ASSERT_EQ(PatchRezArchive(Path("patched.rez").c_str(), changes, nullptr),
              RezPatchOutcome::Patched);

    ASSERT_GE(Run("X", Path("rebuilt.rez"), Path("unpacked")).result, 0);
    WriteFiles(Path("unpacked") + "\\" SJIS_HYOU, written);
    std::remove((Path("unpacked") + "/" SJIS_HYOU "/GONE" SJIS_YO ".DAT").c_str());
    const auto rebuilt = Run("C", Path("rebuilt.rez"), Path("unpacked") + "\\" SJIS_HYOU, 1);
    ASSERT_GE(rebuilt.result, 0) << rebuilt.messages;

    const Files patched = ArchiveContents(Path("patched.rez"));
    EXPECT_EQ(patched, ArchiveContents(Path("rebuilt.rez")));
    EXPECT_EQ(patched.at(SJIS_HYOU "\\" SJIS_NOU "\\" SJIS_YO SJIS_SO ".TXT"), "new below nou");
    EXPECT_EQ(patched.at(SJIS_HYOU "\\" SJIS_SO SJIS_HYOU ".DAT"), "so hyou v2");
    EXPECT_EQ(patched.count(SJIS_HYOU "\\GONE" SJIS_YO ".DAT"), 0u);
    EXPECT_EQ(patched.size(), 5u);
}
