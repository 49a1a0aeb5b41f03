/*
 * Holds the single command run that all tree operations share, and sends each message both to the
 * debugger trace and to an optional sink. RezToolArchive turns each disk error into a printed
 * message and one more counted error, and never asks for a retry.
 */
#include "src/core/rez/rez_command_run.h"

#include <cstdarg>
#include <cstdio>

#include "src/core/log/launcher_log.h"
#include "src/core/rez/rez_commands.h"

namespace {

RezCommandRun currentRun;
RezMessageSink messageSink = nullptr;
void* messageSinkContext = nullptr;

}  // namespace

RezCommandRun& CurrentRezRun() { return currentRun; }

void SetRezMessageSink(RezMessageSink sink, void* context) {
    messageSink = sink;
    messageSinkContext = context;
}

void RezPrint(const char* format, ...) {
    char text[kLogBufferSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // An encoding error drops the message; a longer one is cut to fit the buffer.
    if (length < 0) return;
    DebugTrace("%s", text);
    if (messageSink != nullptr) messageSink(text, messageSinkContext);
}

int RezToolArchive::OnDiskError() {
    RezPrint("ERROR! Disk error has occured (possibly drive is full).\n");
    ++currentRun.errorCount;
    return 0;
}
