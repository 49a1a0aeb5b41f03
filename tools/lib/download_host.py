"""A download host on loopback for the demo, the end-to-end tests and the benchmarks: Debian's
nginx serving a published folder on 127.0.0.N:80 (the launcher always uses port 80), run in the
foreground so that it ends with its owner. Runs inside the private network namespace
(tools/lib/private-network.sh).

From a shell script (the benchmarks):
    python3 tools/lib/download_host.py ADDRESS ROOT WORK [--no-log]
prints "ready" once nginx listens and serves until it is sent SIGTERM.
"""
import argparse
import os
import pwd
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import cache_rules  # noqa: E402
from objects import layout_requests, object_request  # noqa: E402
import nginx_process  # noqa: E402


class DownloadHost:
    """nginx serving `root` on `address`:80.

    no_length: request paths answered without Content-Length (the body ends with the connection);
               the object a keyed launcher fetches in place of one is answered so too.
    slow: {request path: bytes per second}, for a download long enough to be watched; the object
          a keyed launcher fetches for a layout path is as slow (tools/lib/objects.py).
    log_requests: False leaves the access log out (a benchmark's timing need not pay for it).
    """

    def __init__(self, address, root, work, no_length=(), slow=None, log_requests=True):
        self.address = address
        self.root = os.path.abspath(root)
        self.work = os.path.abspath(work)
        self.no_length = list(no_length)
        self.slow = dict(slow or {})
        self.log_requests = log_requests
        self.process = None
        self.layout_names = {}

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    @property
    def access_log(self):
        return os.path.join(self.work, "access.log")

    @property
    def transfer_log(self):
        return os.path.join(self.work, "transfers.log")

    def slow_with_objects(self):
        """The slow paths, each with the object a keyed launcher asks for in its place at the same
        rate, so that a slowed file is slow for both kinds of launcher."""
        slow = dict(self.slow)
        for path, rate in self.slow.items():
            served = object_request(self.root, path)
            if served is not None:
                slow.setdefault(served, rate)
        return slow

    def config(self):
        work = self.work

        def cache(path):
            # A location's own add_header hides the server's: each one names its rule.
            return f'add_header Cache-Control "{cache_rules.cache_control(path)}";'

        # Caches are told what the publisher's push tells them: objects for a year, the roots
        # never without asking, the layout by fixed names a minute.
        locations = [f'location {cache_rules.NGINX_OBJECT_LOCATION} '
                     f'{{ add_header Cache-Control "{cache_rules.OBJECT}"; }}',
                     f'location {cache_rules.NGINX_ROOT_LOCATION} '
                     f'{{ add_header Cache-Control "{cache_rules.ROOT}"; }}']
        no_length = list(self.no_length)
        for path in self.no_length:
            served = object_request(self.root, path)
            if served is not None and served not in no_length:
                no_length.append(served)
        for path in no_length:
            # The substitution filter cannot know the length it will send, so nginx drops the
            # header; its pattern never occurs, so the bytes stay as published.
            locations.append(f"location = {path} {{ sub_filter_types *; "
                             f"sub_filter 'vex-no-such-text-7f3a' ''; {cache(path)} }}")
        for path, rate in self.slow_with_objects().items():
            locations.append(f"location = {path} {{ limit_rate {int(rate)}; {cache(path)} }}")
        # A second log tells what each answer carried: the range asked for, the validator sent
        # back with If-Range and the body bytes actually sent, so a resumed download shows.
        access_log = (f"access_log {work}/access.log requests;\n"
                      f"  access_log {work}/transfers.log transfers;" if self.log_requests
                      else "access_log off;")
        # The workers read the published files as the user who runs the tests (root in CI): the
        # tree may lie in a folder only that user can enter, such as one made by mktemp -d.
        return f"""user {pwd.getpwuid(os.getuid()).pw_name};
worker_processes 1;
daemon off;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 64; }}
http {{
  log_format requests '$request\\t$http_user_agent\\t$status';
  log_format transfers '$request\\t$status\\t$http_range\\t$http_if_range\\t$body_bytes_sent';
  {access_log}
  client_body_temp_path {work}/temp;
  proxy_temp_path {work}/temp;
  fastcgi_temp_path {work}/temp;
  uwsgi_temp_path {work}/temp;
  scgi_temp_path {work}/temp;
  sendfile on;
  server {{
    listen {self.address}:80;
    root {self.root};
    default_type application/octet-stream;
    add_header Cache-Control "{cache_rules.LAYOUT}";
    {chr(10).join("    " + line for line in locations)}
  }}
}}
"""

    def start(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "temp"))
        os.makedirs(self.root, exist_ok=True)
        self.process = nginx_process.start(self.work, self.config(), self.address)

    def stop(self):
        nginx_process.stop(self.process)
        self.process = None

    def error_log(self):
        return nginx_process.error_log(self.work)

    def as_layout(self, request):
        """The request line with an object's path replaced by the layout's name of the file it
        holds (tools/lib/objects.py): the tests say which files a launcher fetched, whether it
        asks for them by name (unkeyed) or by hash (keyed). The names are learnt from the
        manifests on the host whenever the log is read, and kept across publishes."""
        parts = request.split(" ")
        if len(parts) < 2 or "_objects/" not in parts[1]:
            return request
        if parts[1] not in self.layout_names:
            self.layout_names.update(layout_requests(self.root))
        parts[1] = self.layout_names.get(parts[1], parts[1])
        return " ".join(parts)

    def requests(self):
        """Every request answered so far: (request line, User-Agent, status); objects by the
        layout's names (as_layout)."""
        try:
            with open(self.access_log) as f:
                lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        except OSError:
            return []
        return [(self.as_layout(request), *rest) for request, *rest in lines]


    def transfers(self):
        """Every answer so far as a Transfer: what was asked (objects by the layout's names, as
        in requests) and how many body bytes went out (nginx logs an answer when it ends, a cut
        one included)."""
        try:
            with open(self.transfer_log) as f:
                lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        except OSError:
            return []
        return [Transfer(self.as_layout(request), int(status), "" if asked == "-" else asked,
                         "" if validator == "-" else validator, int(sent))
                for request, status, asked, validator, sent in lines]


class Transfer:
    """One answer of the host: request line, status, Range and If-Range asked, body bytes."""

    def __init__(self, request, status, asked_range, if_range, body_bytes):
        self.request = request
        self.path = request.split()[1] if len(request.split()) > 1 else ""
        self.status = status
        self.asked_range = asked_range
        self.if_range = if_range
        self.body_bytes = body_bytes

    def __repr__(self):
        asked = f" Range: {self.asked_range}" if self.asked_range else ""
        return f"<{self.request} -> {self.status}, {self.body_bytes} bytes{asked}>"


def main(argv):
    parser = argparse.ArgumentParser(description="nginx serving ROOT on ADDRESS:80")
    parser.add_argument("address")
    parser.add_argument("root")
    parser.add_argument("work", help="nginx's own files (emptied first)")
    parser.add_argument("--no-log", action="store_true", help="no access log")
    options = parser.parse_args(argv)
    # SIGTERM ends the wait below by an exception, so that the host stops nginx on its way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with DownloadHost(options.address, options.root, options.work,
                      log_requests=not options.no_log) as host:
        print("ready", flush=True)
        host.process.wait()
        print(f"nginx ended by itself: {host.error_log()}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
