#pragma once

#include "src/core/log/printf_like.h"
#include "src/core/rez/rez_archive.h"

// The state of the running command, shared by its tree operations. Reset by every run.
struct RezCommandRun {
    int directoryCount = 0;
    int resourceCount = 0;
    int errorCount = 0;
    int warningCount = 0;
    bool verbose = false;
    bool warnZeroLength = false;
    bool keepCase = false;
    int toolCommandsOff = 0;
    RezArchive* archive = nullptr;
};

RezCommandRun& CurrentRezRun();

// One message of the commands, to the debugger output and the message sink.
void RezPrint(const char* format, ...) VEX_PRINTF_LIKE(1, 2);

// The archive of the commands: a disk error is reported once, counted, and not retried.
class RezToolArchive final : public RezArchive {
public:
    int OnDiskError() override;
};
