"""Debian's nginx run in the foreground for the test hosts (download_host.py, caching_edge.py):
started on a configuration of the caller's, waited for until it listens, and ended with its
owner.

A host that outlives its test answers the next test's launcher on the same address from its own
(deleted) log, so that the launcher gets its files while the new host logs nothing. Each nginx
therefore runs in a process group of its own that is ended whole (a worker whose master was
killed goes on serving), every host still running when the test's interpreter ends is ended, and
a host starts only on an address that nothing answers."""
import atexit
import os
import signal
import socket
import subprocess
import time

NGINX = "/usr/sbin/nginx"
_running = set()


def error_log(work):
    try:
        with open(os.path.join(work, "error.log")) as f:
            return f.read()
    except OSError:
        return ""


def _listens(address):
    try:
        socket.create_connection((address, 80), timeout=0.5).close()
        return True
    except OSError:
        return False


def _wait_until_free(address, seconds):
    deadline = time.monotonic() + seconds
    while _listens(address):
        if time.monotonic() >= deadline:
            raise RuntimeError(f"{address}:80 still answers: a host of an earlier test has not "
                               "ended, and its answers would not be in this host's logs")
        time.sleep(0.05)


def start(work, config, address):
    """Writes `config` to work/nginx.conf, starts nginx on it and returns the process once it
    listens on `address`:80."""
    _wait_until_free(address, 10)
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write(config)
    process = subprocess.Popen([NGINX, "-c", conf, "-p", work], start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _running.add(process)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            stop(process)
            raise RuntimeError(f"nginx ended at start: {error_log(work)}")
        if _listens(address):
            return process
        time.sleep(0.05)
    stop(process)
    raise RuntimeError(f"nginx does not listen on {address}:80")


def _signal_group(process, number):
    """False once no process of the group is left."""
    try:
        os.killpg(process.pid, number)
        return True
    except ProcessLookupError:
        return False


def stop(process):
    """Ends `process` and every worker of its group; nothing of it answers afterwards."""
    if process is None:
        return
    _running.discard(process)
    _signal_group(process, signal.SIGTERM)
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        pass
    # The group outlives its master when a worker is slow to end, or when the master ended first.
    _signal_group(process, signal.SIGKILL)
    process.wait()
    deadline = time.monotonic() + 5
    while _signal_group(process, 0) and time.monotonic() < deadline:
        time.sleep(0.02)


@atexit.register
def _stop_all():
    for process in list(_running):
        stop(process)
