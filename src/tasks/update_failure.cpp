#include "src/tasks/update_failure.h"

#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"
#include "src/helpers/system/temp_folder.h"
#include "src/messages/message_catalog.h"
#include "src/messages/player_question.h"
#include "src/protocol/worker_params.h"

namespace {

// MSG_40: an error occurred during the update; try again?
constexpr int kRetryQuestion = 39;

}  // namespace

void UG_FailProcess(HWND window, const char* archivePath, const char* tempFolder,
                    FailedStep step) {
    WriteLog("UG_FailProcess: %s", archivePath);
    // A retried update finds the archive missing and fetches all of its files again, so a
    // damaged archive is never built upon. A whole one is kept: deleting it would only cost the
    // player the game's files until the next update finishes.
    if (step == FailedStep::Unpack || step == FailedStep::PatchHeader) DeleteFileA(archivePath);

    DeleteTempTree(window, tempFolder);

    const int answer = AskPlayer(window, MessageCatalog::Instance().WideText(kRetryQuestion),
                                 names::kGameTitleWide, MB_YESNO);
    PostLauncherNotify(window, answer == IDYES ? kNotifyUpdateNeeded : kNotifyCloseLauncher, 0);
}
