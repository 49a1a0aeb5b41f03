#include "launcher/net/temp_folder.h"

#include <cstdlib>
#include <cstring>

#include "launcher/messages/launcher_log.h"
#include "launcher/net/folder_tree.h"
#include "launcher/shell/launcher_settings.h"

namespace {

constexpr int kNameLetters = 8;
// Only "a" to "x": the letters are drawn modulo 24.
constexpr int kLetterRange = 24;

}  // namespace

const char* MakeTempFolderName() {
    char (&folder)[sizeof LauncherSettings::tempFolder] = gSettings.tempFolder;
    const DWORD length = GetTempPathA(sizeof folder, folder);
    size_t at = length < sizeof folder ? length : 0;
    if (at == 0) folder[0] = '\0';
    std::srand(GetTickCount());
    // A temporary path too long for the letters keeps as many as fit.
    for (int letter = 0; letter < kNameLetters && at + 1 < sizeof folder; ++letter)
        folder[at++] = static_cast<char>('a' + std::rand() % kLetterRange);
    folder[at] = '\0';
    return folder;
}

int DeleteTempFolder(HWND window) {
    WriteLog("Delete Temp Dir");
    FolderTree tree;
    tree.SetWindow(window);
    tree.SetPath(gSettings.tempFolder);
    return tree.DeleteTree();
}
