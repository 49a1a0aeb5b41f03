#include "src/core/release/game_file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/release/release_manifest.h"
#include "src/core/release/version_info_document.h"

namespace {

struct Case {
    const char* name;
    bool known;
};

void ExpectFiles(const GameFileNames& names, const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(names.Contains(cases[i].name), cases[i].known) << cases[i].name;
}

void ExpectFolders(const GameFileNames& names, const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(names.ContainsFolder(cases[i].name), cases[i].known) << cases[i].name;
}

// An installed gvi.dat names the game's plain files and its archives; the player's files beside
// them, even those named like a game file, are not the game's.
TEST(GameFileNamesTest, AnInstalledDocumentNamesItsFilesAndArchives) {
    const std::string text =
        "[GAME_VERSION]\nCOUNT=1\nCURR=1052\n"
        "[FILES]\nCOUNT=2\n1=.\\Vantorel.exe.cab|17|1\n2=.\\bin\\engine.dll.cab|9|2\n"
        "[REZ_Sound]\nCOUNT=2\n0=x\n1=.\\game\\Sound\\click.wav.cab|17|8\n";
    VersionInfoDocument document;
    ASSERT_EQ(document.LoadBytes(text.data(), text.size()), 1);
    GameFileNames names(AsciiCodePage());
    names.AddDocument(document);

    const Case files[] = {
        {"Vantorel.exe", true},
        {"VANTOREL.EXE", true},  // as the file system compares
        {"bin\\engine.dll", true},
        {"bin/engine.dll", true},
        {"game\\Sound.rez", true},
        {"gvi.dat", true},
        {"Vantorel.exe.vexnew", true},  // what a cut replacement left
        {"game\\Sound.rez.vexnew", true},
        {"game\\Sound\\click.wav", false},  // members live packed, never as files
        {"my_notes.txt", false},
        {"Replays\\Vantorel.exe", false},  // named like a game file, in a folder of the player's
        {"bin\\my_mod.dll", false},
        {"bin", false},
        {"game.manifest", false},
        {"Vantorel.exe.bak", false},
    };
    ExpectFiles(names, files, sizeof files / sizeof files[0]);
    const Case folders[] = {
        {"bin", true}, {"BIN", true}, {"game", true}, {"game\\Sound", false},
        {"Replays", false}, {"", false},
    };
    ExpectFolders(names, folders, sizeof folders / sizeof folders[0]);
}

// A manifest lists archive members by their path below the game folder: each brings its
// archive, since the member itself never lies there.
TEST(GameFileNamesTest, AManifestNamesItsFilesAndTheArchivesOfItsMembers) {
    const std::string hash(64, 'a');
    const std::string text = "vexlaunch manifest 1\nkind game\nsequence 3\nversion 1\nsigned 1\n"
                             "installed " + hash + " 5 Vantorel.exe\n"
                             "installed " + hash + " 5 game\\Maps\\forest\\m1.dat\n"
                             "installed " + hash + " 5 game\\readme.txt\n"
                             "signature " + std::string(128, '7') + "\n";
    ReleaseManifest manifest;
    ASSERT_TRUE(manifest.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    GameFileNames names(AsciiCodePage());
    names.AddManifest(manifest);

    const Case files[] = {
        {"Vantorel.exe", true},   {"game\\Maps.rez", true},  {"game\\maps.REZ", true},
        {"game.manifest", true},  {"game\\readme.txt", true}, {"game\\readme.rez", false},
        {"game\\forest.rez", false}, {"gvi.dat", false},
    };
    ExpectFiles(names, files, sizeof files / sizeof files[0]);
    const Case folders[] = {
        {"game", true}, {"game\\Maps", true}, {"game\\Maps\\forest", true}, {"Maps", false},
    };
    ExpectFolders(names, folders, sizeof folders / sizeof folders[0]);
}

// A name that could reach outside the game folder is never taken, whoever wrote it; the
// launcher's own files bring only the side files of a cut replacement.
TEST(GameFileNamesTest, TakesOnlyNamesThatStayInsideTheFolder) {
    GameFileNames names(AsciiCodePage());
    for (const char* unsafe : {"..\\x.dat", "\\x.dat", "C:\\x.dat", "a\\..\\..\\x.dat", "",
                               "a\\\\b.dat", "x.dat:stream"})
        names.Add(unsafe);
    names.Add(nullptr);
    names.AddSideFileOf("vexlaunch.exe");
    EXPECT_EQ(names.FileCount(), 1u);
    EXPECT_TRUE(names.Contains("vexlaunch.exe.vexnew"));
    EXPECT_FALSE(names.Contains("vexlaunch.exe"));
    EXPECT_FALSE(names.Contains("x.dat"));
}

// In Japanese names the second byte of a character may be "\" (0x5C): it splits no folder.
TEST(GameFileNamesTest, WalksDoubleByteCharactersWhole) {
    GameFileNames names(ShiftJisCodePage());
    names.Add("\x83\x5C\\a.txt");  // the folder "ソ" holds a.txt
    names.Add("game\\\x83\x5C\\b.wav");
    EXPECT_TRUE(names.ContainsFolder("\x83\x5C"));
    EXPECT_FALSE(names.ContainsFolder("\x83"));
    EXPECT_TRUE(names.Contains("\x83\x5C\\A.TXT"));
    EXPECT_TRUE(names.Contains("game\\\x83\x5C.rez"));
    EXPECT_FALSE(names.Contains("game\\\x83.rez"));
}

}  // namespace
