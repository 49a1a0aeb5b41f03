#include "launcher/net/release_check.h"
