#!/usr/bin/env python3
"""The download host of the benchmarks (tools/lib/download_host.py: nginx on ADDRESS:80) with an
access log that also says how many body bytes each answer carried and which range was asked for,
so that a benchmark can count the bytes a run cost the host.

    python3 bench/served_bytes_host.py ADDRESS ROOT WORK

prints "ready" once nginx listens and serves until it is sent SIGTERM. Each line of WORK/access.log:
request, User-Agent, status, body bytes sent, Range header, If-Range header (tab-separated).
"""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "lib"))
from download_host import DownloadHost  # noqa: E402

EXTRA_FIELDS = "\\t$body_bytes_sent\\t$http_range\\t$http_if_range"


class ServedBytesHost(DownloadHost):
    def config(self):
        text = super().config()
        if "$body_bytes_sent" in text:
            return text
        # The log format ends with the status; the extra fields go behind it.
        fixed = text.replace("$status'", "$status" + EXTRA_FIELDS + "'", 1)
        if fixed == text:
            raise RuntimeError("the download host's log format has no $status to extend")
        return fixed


def main(argv):
    address, root, work = argv
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with ServedBytesHost(address, root, work, log_requests=True) as host:
        print("ready", flush=True)
        host.process.wait()
        print(f"nginx ended by itself: {host.error_log()}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
