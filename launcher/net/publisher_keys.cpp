#include "launcher/net/publisher_keys.h"
