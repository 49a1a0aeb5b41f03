// Stand-in until the update's switch for the rebuild path is defined by the update itself: every
// archive takes the rebuild path.
#include "launcher/update/update_packing.h"

void SetInPlacePatching(bool) {}
bool InPlacePatching() { return false; }
