#include "launcher/rez/rez_members.h"
