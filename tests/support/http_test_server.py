#!/usr/bin/env python3
"""A small scriptable HTTP/1.0 server for the download tests.

It serves one folder on ADDRESS:80 and answers chosen paths in chosen ways, so that a test can
meet every answer the download host may give: a missing file with an HTML body, a body without
Content-Length, a connection cut after some bytes, a slow trickle, a server error, a wrong or
endless length, a redirect. Every request it sees is appended to the request log (request line,
a tab, the User-Agent header), so a test can count the attempts and read what went over the wire.
Every answer that has ended is appended to the sent log (--sent): the request target, a tab, and
how many body bytes went out, so a test can tell how much of an answer a client took (an answer
ends when its body is sent or when the client goes away). The header log (--headers) gets each
request whole on one line: the request line, then a tab before each header as it was sent, so a
test can read what a client asks of the caches between it and the host.

A connection is kept for the next request, as nginx keeps it, when the request asks for that
("Connection: Keep-Alive" in HTTP/1.0, or HTTP/1.1 without "Connection: close") and the answer
has a length; otherwise it is closed after the answer. The connection log (--connections) gets
one line per request: the number of the connection that carried it, and how many requests were
being answered at once, this one included.

  http_test_server.py --address 127.0.0.N --root DIR --log FILE --ready FILE --stop FILE
                      [--connections FILE] [--sent FILE] [--headers FILE]
                      [--lifetime SECONDS]
                      [--rule PATH=BEHAVIOUR ...]

BEHAVIOUR, for the request target PATH ("/vt/launcher.gli"):
  404, 410, 500, 503
                 that status with an HTML body and its Content-Length
  length:N       200 announcing N bytes (Content-Length: N), and the file's bytes up to N
  endless:N      200 announcing N bytes, then zero bytes without end, until the client goes,
                 64 KiB every 20 ms (about 25 Mbit/s: a line's pace, not a loopback's). Wine's
                 WinINet reads what is waiting on a connection when its request handle closes,
                 for as long as something is waiting: measured, it catches up with this pace at
                 once, but took 395 MB from a sender without pause before it did)
  redirect:S:URL status S (301, 302, 303, 307, 308) with "Location: URL" and a short body
  nolength       200 and the file, without Content-Length, closed at its end
  cut:K          200 announcing the whole file, K bytes of it, then the connection is closed
  cutfirst:N:K   the first N requests for PATH are cut after K bytes, later ones are whole
  slow:B:MS      200 and the whole file, B bytes at a time with MS milliseconds between them
                 (slow:1:MS is a trickle: a byte now and then)
  norange        ranges are ignored: always 200 and the whole file
  ignoreifrange  ranges are honoured whatever If-Range says (a faulty cache or proxy)
  badtotal       a range answer names a total one byte larger than the file
  total:N        a range answer names the total N, whatever the file's size
  noetag         no ETag header (Last-Modified only)
The cut and slow behaviours also apply to a range answer's body. Several behaviours may be given
for one path, separated by ",", e.g. "cutfirst:3:1000,badtotal".
Any other path is served from DIR (404 when there is no such file).

The server writes the ready file once it listens and ends by itself when the stop file appears
or the lifetime (default 120 s) has passed, so a test that died cannot leave it behind for long.
"""
import argparse
import email.utils
import os
import socket
import socketserver
import threading
import time
import urllib.parse

NOT_FOUND_BODY = b"<html><body><h1>404 Not Found</h1></body></html>\n"
ERROR_BODY = b"<html><body><h1>500 Internal Server Error</h1></body></html>\n"
REASONS = {200: "OK", 206: "Partial Content", 301: "Moved Permanently", 302: "Found",
           303: "See Other", 307: "Temporary Redirect", 308: "Permanent Redirect",
           404: "Not Found", 410: "Gone", 416: "Range Not Satisfiable",
           500: "Internal Server Error", 503: "Service Unavailable"}
ENDLESS_PIECE = bytes(65536)
ENDLESS_PAUSE = 0.02


class Script:
    def __init__(self, root, log, connections, sent, rules, headers=""):
        self.root = root
        self.headers = headers
        self.log = log
        self.connections = connections
        self.sent = sent
        self.rules = rules
        self.seen = {}
        self.lock = threading.Lock()
        self.opened = 0
        self.answering = 0

    def open_connection(self):
        with self.lock:
            self.opened += 1
            return self.opened

    def begin_answer(self, connection):
        with self.lock:
            self.answering += 1
            if self.connections:
                with open(self.connections, "a") as log:
                    log.write(f"{connection} {self.answering}\n")

    def end_answer(self):
        with self.lock:
            self.answering -= 1

    def record(self, request_line, agent):
        with self.lock:
            with open(self.log, "a", encoding="latin-1") as log:
                log.write(f"{request_line}\t{agent}\n")

    def record_headers(self, lines):
        if not self.headers:
            return
        with self.lock:
            with open(self.headers, "a", encoding="latin-1") as log:
                log.write("\t".join(line for line in lines if line) + "\n")

    def record_sent(self, path, count):
        if not self.sent:
            return
        with self.lock:
            with open(self.sent, "a", encoding="latin-1") as log:
                log.write(f"{path}\t{count}\n")

    def count(self, path):
        with self.lock:
            self.seen[path] = self.seen.get(path, 0) + 1
            return self.seen[path]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        script = self.server.script
        self.pending = b""
        self.connection = script.open_connection()
        self.keep = True
        while self.keep:
            head = self.read_head()
            if head is None:
                return
            script.begin_answer(self.connection)
            try:
                self.handle_request(script, head)
            finally:
                script.end_answer()

    def handle_request(self, script, head):
        lines = head.decode("latin-1").split("\r\n")
        request_line = lines[0]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        logged = headers.get("user-agent", "")
        for name, label in (("range", "Range"), ("if-range", "If-Range")):
            if name in headers:
                logged += f"\t{label}: {headers[name]}"
        script.record(request_line, logged)
        script.record_headers(lines)
        parts = request_line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        asked = headers.get("connection", "").lower()
        self.keep = asked == "keep-alive" if request_line.endswith("HTTP/1.0") else asked != "close"
        number = script.count(path)
        self.body_sent = 0
        try:
            self.answer(script, path, number, headers)
        except OSError:
            self.keep = False  # the client went away in the middle (a cancelled download)
        script.record_sent(path, self.body_sent)

    def read_head(self):
        data = self.pending
        while b"\r\n\r\n" not in data:
            try:
                piece = self.request.recv(4096)
            except OSError:
                return None
            if not piece:
                return None
            data += piece
        head, _, self.pending = data.partition(b"\r\n\r\n")
        return head

    def send_head(self, status, length=None, extra=()):
        reason = REASONS[status]
        self.keep = self.keep and length is not None
        kept = "keep-alive" if self.keep else "close"
        head = f"HTTP/1.0 {status} {reason}\r\nServer: vex-test\r\nConnection: {kept}\r\n"
        if length is not None:
            head += f"Content-Length: {length}\r\n"
        for line in extra:
            head += line + "\r\n"
        self.request.sendall((head + "\r\n").encode("latin-1"))

    def send_body(self, body):
        self.request.sendall(body)
        self.body_sent += len(body)

    def send_page(self, status, body, extra=()):
        self.send_head(status, len(body), extra)
        self.send_body(body)

    def file_path(self, script, path):
        # The path's bytes, as nginx takes them: escapes decoded, the rest as sent. A file that a
        # test under Wine with the Japanese code page published has the UTF-8 form of those
        # code page 932 bytes as its name here.
        asked = urllib.parse.unquote_to_bytes(path.lstrip("/").encode("latin-1"))
        for relative in (os.fsdecode(asked), japanese_name(asked)):
            if relative is None:
                continue
            full = os.path.realpath(os.path.join(script.root, relative))
            if full.startswith(os.path.realpath(script.root) + os.sep) and os.path.isfile(full):
                return full
        return None

    def file_bytes(self, full, start=0, limit=-1):
        with open(full, "rb") as file:
            file.seek(start)
            return file.read(limit)

    @staticmethod
    def validators(full, kinds):
        info = os.stat(full)
        modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        tag = None if "noetag" in kinds else f'"{info.st_mtime_ns:x}-{info.st_size:x}"'
        return tag, modified

    @staticmethod
    def wanted_range(headers, kinds, tag, modified):
        """(first, last or None) of a range request, or None when the whole file is sent."""
        wanted = headers.get("range", "")
        if not wanted.startswith("bytes=") or "norange" in kinds:
            return None
        first, dash, last = wanted[len("bytes="):].partition("-")
        if not dash or not first.isdigit() or not (last == "" or last.isdigit()):
            return None
        condition = headers.get("if-range")
        if condition is not None and "ignoreifrange" not in kinds and condition not in (tag,
                                                                                      modified):
            return None
        return int(first), (int(last) if last else None)

    def answer(self, script, path, number, headers):
        rule = script.rules.get(path, "")
        behaviours = [part.split(":") for part in rule.split(",")] if rule else []
        kinds = {kind for kind, *_ in behaviours}
        args = {kind: rest for kind, *rest in behaviours}
        for status in ("404", "410"):
            if status in kinds:
                return self.send_page(int(status), NOT_FOUND_BODY)
        for status in ("500", "503"):
            if status in kinds:
                return self.send_page(int(status), ERROR_BODY)
        if "redirect" in kinds:
            status, url = args["redirect"][0], ":".join(args["redirect"][1:])
            return self.send_page(int(status), NOT_FOUND_BODY, [f"Location: {url}"])
        full = self.file_path(script, path)
        if full is None:
            return self.send_page(404, NOT_FOUND_BODY)
        size = os.path.getsize(full)
        tag, modified = self.validators(full, kinds)
        extra = [f"Last-Modified: {modified}"] + ([f"ETag: {tag}"] if tag else [])
        wanted = self.wanted_range(headers, kinds, tag, modified)
        status, start, length = 200, 0, size
        if wanted is not None:
            start, last = wanted
            if start >= size:
                return self.send_page(416, NOT_FOUND_BODY)
            last = size - 1 if last is None else min(last, size - 1)
            status, length = 206, last - start + 1
            total = size + 1 if "badtotal" in kinds else size
            if "total" in kinds:
                total = int(args["total"][0])
            extra.append(f"Content-Range: bytes {start}-{last}/{total}")
        if "endless" in kinds:
            self.send_head(status, int(args["endless"][0]), extra)
            while True:
                self.send_body(ENDLESS_PIECE)  # ends with the OSError of a client that went
                time.sleep(ENDLESS_PAUSE)
        if "length" in kinds:
            announced = int(args["length"][0])
            self.send_head(status, announced, extra)
            return self.send_body(self.file_bytes(full, start, min(announced, length)))
        cut = None
        if "cut" in kinds:
            cut = int(args["cut"][-1])
        elif "cutfirst" in kinds and number <= int(args["cutfirst"][0]):
            cut = int(args["cutfirst"][-1])
        if cut is not None:
            # Only the bytes that go out are read: a cut answer may announce hundreds of MB.
            self.keep = False
            self.send_head(status, length, extra)
            self.send_body(self.file_bytes(full, start, min(cut, length)))
            self.request.shutdown(socket.SHUT_RDWR)
            return
        body = self.file_bytes(full, start, length)
        if "nolength" in kinds:
            self.send_head(status, None, extra)
            self.send_body(body)
        elif "slow" in kinds:
            step, pause = int(args["slow"][0]), int(args["slow"][1]) / 1000.0
            self.send_head(status, length, extra)
            for at in range(0, len(body), step):
                self.send_body(body[at:at + step])
                time.sleep(pause)
        else:
            self.send_head(status, length, extra)
            self.send_body(body)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def japanese_name(asked):
    """The name of code page 932 bytes, or None for ASCII or bytes of no such name."""
    if asked.isascii():
        return None
    try:
        return asked.decode("cp932")
    except UnicodeDecodeError:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--stop", required=True)
    parser.add_argument("--connections", default="")
    parser.add_argument("--sent", default="")
    parser.add_argument("--headers", default="")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--rule", action="append", default=[])
    options = parser.parse_args()
    rules = dict(rule.split("=", 1) for rule in options.rule)

    server = Server((options.address, 80), Handler)
    server.script = Script(options.root, options.log, options.connections, options.sent,
                           rules, options.headers)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    open(options.log, "a").close()
    with open(options.ready, "w") as ready:
        ready.write(str(os.getpid()))
    deadline = time.monotonic() + options.lifetime
    while time.monotonic() < deadline and not os.path.exists(options.stop):
        time.sleep(0.05)
    server.shutdown()
    server.server_close()
    os.remove(options.ready)  # tells the test that the address is free again


if __name__ == "__main__":
    main()
