"""A caching edge on loopback, as a CDN node stands between players and the download host:
Debian's nginx with proxy_cache on ADDRESS:80, fetching from the host at ORIGIN:80 and keeping
what it fetched by its own rules, whatever the host says (as a publisher sets a CDN up):
  content (objects, cabinets, full.cab, gvi.dat, launcher.cab)   `content_seconds` (an hour)
  roots (launcher.manifest, game.manifest, launcher.gli)           `root_seconds` (a second)
The cache lies in `cache`, kept when the edge stops: an edge started again on it answers from
what it kept for as long as its rules allow, as a node that has not yet seen a new release does.
The access log (access_log) holds each request with what the cache did ($upstream_cache_status)
and the bytes sent, so a benchmark can tell what reached the origin. Runs inside the private
network namespace (tools/lib/private-network.sh).

From a shell script (the benchmarks):
    python3 tools/lib/caching_edge.py ADDRESS ORIGIN WORK [--root-seconds N] [--content-seconds N]
prints "ready" once nginx listens and serves until it is sent SIGTERM.
"""
import argparse
import os
import pwd
import shutil
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nginx_process  # noqa: E402

# A root: the manifests, and launcher.gli, which older launchers read before anything else.
ROOT_PATTERN = r"(\.manifest|/launcher\.gli)$"


class CachingEdge:
    def __init__(self, address, origin, work, cache=None, root_seconds=1, content_seconds=3600):
        self.address = address
        self.origin = origin
        self.work = os.path.abspath(work)
        self.cache = os.path.abspath(cache or os.path.join(work, "cache"))
        self.root_seconds = root_seconds
        self.content_seconds = content_seconds
        self.process = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    @property
    def access_log(self):
        return os.path.join(self.work, "access.log")

    def config(self):
        work = self.work
        # The host's own headers (Cache-Control, Expires) are ignored: the edge's rules decide,
        # as a CDN's do once set up. A range request is answered from the whole file, fetched
        # once; the launcher's resumed downloads ask for ranges.
        def cached(seconds):
            return (f"proxy_pass http://{self.origin}:80; proxy_cache edge; "
                    f"proxy_cache_valid 200 {int(seconds)}s; proxy_cache_valid any 0s; "
                    f"proxy_ignore_headers Cache-Control Expires Set-Cookie; "
                    f"proxy_cache_lock on; add_header X-Cache-Status $upstream_cache_status;")
        return f"""user {pwd.getpwuid(os.getuid()).pw_name};
worker_processes 1;
daemon off;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 64; }}
http {{
  log_format edge '$request\\t$status\\t$upstream_cache_status\\t$body_bytes_sent';
  access_log {work}/access.log edge;
  client_body_temp_path {work}/temp;
  proxy_temp_path {work}/temp;
  fastcgi_temp_path {work}/temp;
  uwsgi_temp_path {work}/temp;
  scgi_temp_path {work}/temp;
  proxy_cache_path {self.cache} levels=1:2 keys_zone=edge:10m max_size=4g inactive=1d
                   use_temp_path=off loader_threshold=1000 loader_files=100000 loader_sleep=1ms;
  server {{
    listen {self.address}:80;
    location ~ {ROOT_PATTERN} {{ {cached(self.root_seconds)} }}
    location / {{ {cached(self.content_seconds)} }}
  }}
}}
"""

    def start(self):
        shutil.rmtree(os.path.join(self.work, "temp"), ignore_errors=True)
        os.makedirs(os.path.join(self.work, "temp"))
        os.makedirs(self.cache, exist_ok=True)
        self.process = nginx_process.start(self.work, self.config(), self.address)

    def stop(self):
        nginx_process.stop(self.process)
        self.process = None

    def error_log(self):
        return nginx_process.error_log(self.work)

    def fetch(self, path):
        """GET `path` through the edge (HTTP/1.0, as the launcher asks): (status, cache status,
        body). A test warms the edge with it, as another player's request would."""
        with socket.create_connection((self.address, 80), timeout=10) as connection:
            connection.sendall(f"GET {path} HTTP/1.0\r\nHost: {self.address}\r\n\r\n".encode())
            answer = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    break
                answer += piece
        head, _, body = answer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ")[1])
        cache = ""
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "x-cache-status":
                cache = value.strip()
        return status, cache, body

    def log_lines(self):
        """(request, status, cache status, body bytes) per request so far."""
        try:
            with open(self.access_log, encoding="latin-1") as f:
                lines = f.read().splitlines()
        except OSError:
            return []
        entries = []
        for line in lines:
            request, status, cache, sent = line.split("\t")
            entries.append((request, int(status), cache, int(sent)))
        return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("origin")
    parser.add_argument("work")
    parser.add_argument("--root-seconds", type=int, default=1)
    parser.add_argument("--content-seconds", type=int, default=3600)
    options = parser.parse_args()
    edge = CachingEdge(options.address, options.origin, options.work,
                       root_seconds=options.root_seconds, content_seconds=options.content_seconds)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    edge.start()
    print("ready", flush=True)
    try:
        while not stop and edge.process.poll() is None:
            time.sleep(0.2)
    finally:
        edge.stop()


if __name__ == "__main__":
    sys.exit(main())
