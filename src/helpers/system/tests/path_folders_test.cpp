// Folders along a file's path, and the name part of a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/helpers/system/path_folders.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Each separator gets a fresh scratch folder, so both passes start with only "a" present; the path
// is built with backslashes and then rewritten, so the '/' pass shows forward slashes split
// folders just as well.
TEST(CreatePathFolders, CreatesTheMissingFoldersButNotTheFile) {
    for (const char separator : {'\\', '/'}) {
        SCOPED_TRACE(std::string("separator ") + separator);
        ScratchFolder scratch;
        fs::create_directories(scratch / "a");
        std::string path = scratch.Path().string() + "\\a\\b\\c\\f.txt";
        for (char& c : path)
            if (c == '\\') c = separator;
        EXPECT_EQ(CreatePathFolders(path.c_str()), 1);
        EXPECT_TRUE(fs::is_directory(scratch / "a" / "b" / "c"));
        EXPECT_FALSE(fs::exists(scratch / "a" / "b" / "c" / "f.txt"));
        EXPECT_EQ(CreatePathFolders(path.c_str()), 1) << "existing folders are no failure";
    }
}

TEST(CreatePathFolders, ARootFileOrNoPathCreatesNothing) {
    // A file directly under a drive root has no folder to make, so the call succeeds and creates
    // nothing; of the cases here, only a null path fails.
    EXPECT_EQ(CreatePathFolders("C:\\vex-root-file.txt"), 1);
    EXPECT_FALSE(fs::exists("C:\\vex-root-file.txt"));
    EXPECT_EQ(CreatePathFolders("C:/vex-root-file.txt"), 1);
    EXPECT_EQ(CreatePathFolders(nullptr), 0);
}

TEST(FileNameOfPath, TakesThePartBehindTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/gvi.dat", "gvi.dat"},   {"gvi.dat", "gvi.dat"},       {"C:\\game\\x.rez", "x.rez"},
        {"C:\\game/sub\\y", "y"},     {"C:\\game\\", ""},           {"", ""},
    };
    // A path that ends in a separator, such as "C:\\game\\", has an empty name; with mixed
    // separators the last of either kind counts.
    for (const auto& c : cases) EXPECT_STREQ(FileNameOfPath(c.path), c.name) << c.path;
}

}  // namespace
