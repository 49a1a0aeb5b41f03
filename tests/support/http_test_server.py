#!/usr/bin/env python3
"""A small scriptable HTTP/1.0 server for the download tests.

It serves one folder on ADDRESS:80 and answers chosen paths in chosen ways, so that a test can
meet every answer the download host may give: a missing file with an HTML body, a body without
Content-Length, a connection cut after some bytes, a slow trickle, a server error. Every request
it sees is appended to the request log (request line, a tab, the User-Agent header), so a test
can count the attempts and read what went over the wire.

  http_test_server.py --address 127.0.0.N --root DIR --log FILE --ready FILE --stop FILE
                      [--lifetime SECONDS] [--rule PATH=BEHAVIOUR ...]

BEHAVIOUR, for the request target PATH ("/vt/launcher.gli"):
  404            404 with an HTML body and its Content-Length
  500            500 with an HTML body and its Content-Length
  nolength       200 and the file, without Content-Length, closed at its end
  cut:K          200 announcing the whole file, K bytes of it, then the connection is closed
  cutfirst:N:K   the first N requests for PATH are cut after K bytes, later ones are whole
  slow:B:MS      200 and the whole file, B bytes at a time with MS milliseconds between them
Any other path is served from DIR (404 when there is no such file).

The server writes the ready file once it listens and ends by itself when the stop file appears
or the lifetime (default 120 s) has passed, so a test that died cannot leave it behind for long.
"""
import argparse
import os
import socket
import socketserver
import threading
import time

NOT_FOUND_BODY = b"<html><body><h1>404 Not Found</h1></body></html>\n"
ERROR_BODY = b"<html><body><h1>500 Internal Server Error</h1></body></html>\n"


class Script:
    def __init__(self, root, log, rules):
        self.root = root
        self.log = log
        self.rules = rules
        self.seen = {}
        self.lock = threading.Lock()

    def record(self, request_line, agent):
        with self.lock:
            with open(self.log, "a", encoding="latin-1") as log:
                log.write(f"{request_line}\t{agent}\n")

    def count(self, path):
        with self.lock:
            self.seen[path] = self.seen.get(path, 0) + 1
            return self.seen[path]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        script = self.server.script
        head = self.read_head()
        if head is None:
            return
        lines = head.decode("latin-1").split("\r\n")
        request_line = lines[0]
        agent = ""
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "user-agent":
                agent = value.strip()
        script.record(request_line, agent)
        parts = request_line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        number = script.count(path)
        try:
            self.answer(script, path, number)
        except OSError:
            pass  # the client went away in the middle (a cancelled download): nothing to do

    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(4096)
            if not piece:
                return None
            data += piece
        return data.split(b"\r\n\r\n", 1)[0]

    def send_head(self, status, length=None):
        reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}[status]
        head = f"HTTP/1.0 {status} {reason}\r\nServer: vex-test\r\nConnection: close\r\n"
        if length is not None:
            head += f"Content-Length: {length}\r\n"
        self.request.sendall((head + "\r\n").encode("latin-1"))

    def send_page(self, status, body):
        self.send_head(status, len(body))
        self.request.sendall(body)

    def file_path(self, script, path):
        relative = path.lstrip("/")
        full = os.path.realpath(os.path.join(script.root, relative))
        if not full.startswith(os.path.realpath(script.root) + os.sep) or not os.path.isfile(full):
            return None
        return full

    def file_bytes(self, full, limit=-1):
        with open(full, "rb") as file:
            return file.read(limit)

    def answer(self, script, path, number):
        rule = script.rules.get(path, "")
        kind, *args = rule.split(":") if rule else [""]
        if kind == "404":
            return self.send_page(404, NOT_FOUND_BODY)
        if kind == "500":
            return self.send_page(500, ERROR_BODY)
        full = self.file_path(script, path)
        if full is None:
            return self.send_page(404, NOT_FOUND_BODY)
        if kind == "cut" or (kind == "cutfirst" and number <= int(args[0])):
            # Only the bytes that go out are read: a cut answer may announce hundreds of MB.
            self.send_head(200, os.path.getsize(full))
            self.request.sendall(self.file_bytes(full, int(args[-1])))
            self.request.shutdown(socket.SHUT_RDWR)
            return
        body = self.file_bytes(full)
        if kind == "nolength":
            self.send_head(200)
            self.request.sendall(body)
        elif kind == "slow":
            step, pause = int(args[0]), int(args[1]) / 1000.0
            self.send_head(200, len(body))
            for at in range(0, len(body), step):
                self.request.sendall(body[at:at + step])
                time.sleep(pause)
        else:
            self.send_page(200, body)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--stop", required=True)
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--rule", action="append", default=[])
    options = parser.parse_args()
    rules = dict(rule.split("=", 1) for rule in options.rule)

    server = Server((options.address, 80), Handler)
    server.script = Script(options.root, options.log, rules)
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
