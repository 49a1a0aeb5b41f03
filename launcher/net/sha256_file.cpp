#include "launcher/net/sha256_file.h"
