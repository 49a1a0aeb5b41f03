#include "launcher/update/release_manifest.h"
