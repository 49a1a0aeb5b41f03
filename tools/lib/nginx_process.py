"""Debian's nginx run in the foreground for the test hosts (download_host.py, caching_edge.py):
started on a configuration of the caller's, waited for until it listens, and ended with its
owner."""
import os
import socket
import subprocess
import time

NGINX = "/usr/sbin/nginx"


def error_log(work):
    try:
        with open(os.path.join(work, "error.log")) as f:
            return f.read()
    except OSError:
        return ""


def start(work, config, address):
    """Writes `config` to work/nginx.conf, starts nginx on it and returns the process once it
    listens on `address`:80."""
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write(config)
    process = subprocess.Popen([NGINX, "-c", conf, "-p", work],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"nginx ended at start: {error_log(work)}")
        try:
            socket.create_connection((address, 80), timeout=0.5).close()
            return process
        except OSError:
            time.sleep(0.05)
    stop(process)
    raise RuntimeError(f"nginx does not listen on {address}:80")


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
