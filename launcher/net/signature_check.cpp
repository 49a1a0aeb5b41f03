#include "launcher/net/signature_check.h"
