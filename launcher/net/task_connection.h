#pragma once

#include <cstdint>

#include "launcher/net/http_downloader.h"
#include "launcher/protocol/worker_params.h"

// The first two network steps of every task: set up the task's downloader (window, progress,
// cancel flag) and connect it to the record's download host. On failure it writes the task's
// error line ("\t[ERROR] <task> >> HTTP Init" or "... >> HTTP Connect") and returns the value of
// the code-8 post (stage 1, or the connect result * 65536 + stage 2), which the task posts or
// replaces; on success it returns 0.
uint32_t ConnectTaskDownloader(const WorkerParams& record, HttpDownloader& downloader,
                               const char* taskName, int progressOn);
