#include "src/helpers/download/transfer_stop.h"

#include "src/messages/player_question.h"

bool TransferStop::Stops() {
    if (stopped_.load()) return true;
    if (!StopRequested(flag_)) return false;
    // One question at a time. A transfer that finds it up goes on; a No lowers the flag, so a
    // transfer that comes here after the answer asks nothing (unless Cancel was pressed again).
    const std::unique_lock asking(asking_, std::try_to_lock);
    if (!asking.owns_lock()) return false;
    if (PlayerConfirmsStop(flag_, owner_, caption_)) stopped_.store(true);
    return stopped_.load();
}
