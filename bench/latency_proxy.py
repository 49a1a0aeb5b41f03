#!/usr/bin/env python3
"""A TCP proxy on loopback that makes a nearby host look far away: every byte takes half a round
trip to cross in each direction, and opening a connection costs a whole round trip (the TCP
handshake), as between a player and a real download host. Bandwidth is not limited.

    latency_proxy.py LISTEN_ADDRESS UPSTREAM_ADDRESS --rtt-ms MS [--port 80] [--stats FILE]

Listens on LISTEN_ADDRESS:port and forwards each connection to UPSTREAM_ADDRESS:port. Prints
"ready" once it listens; runs until SIGTERM or SIGINT. With --stats, writes "connections N" and
"bytes_up N" / "bytes_down N" to FILE when it ends (and on SIGUSR1), so a benchmark or a test can
tell how many connections a client opened.

Each direction keeps its order: a chunk read at time t is written at t + rtt/2, after every chunk
read before it. A request and its answer therefore take one round trip more than on loopback, and
requests sent back to back on one connection (or on several at once) overlap their waits, as
they would on a real network.
"""
import argparse
import asyncio
import signal
import sys
import time


class Stats:
    def __init__(self, path):
        self.path = path
        self.connections = 0
        self.up = 0
        self.down = 0

    def write(self):
        if self.path is None:
            return
        with open(self.path, "w") as f:
            f.write(f"connections {self.connections}\nbytes_up {self.up}\nbytes_down {self.down}\n")


async def delayed_copy(reader, writer, delay, count):
    """Copies `reader` to `writer`, each chunk `delay` seconds after it was read."""
    queue = asyncio.Queue()

    async def read():
        while True:
            data = await reader.read(1 << 16)
            await queue.put((time.monotonic() + delay, data))
            if not data:
                return

    async def write():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            count(len(data))
            writer.write(data)
            await writer.drain()

    await asyncio.gather(read(), write())


async def serve(client_reader, client_writer, args, stats, live):
    stats.connections += 1
    live.add(asyncio.current_task())
    rtt = args.rtt_ms / 1000.0
    upstream_writer = None
    try:
        # The handshake: the connection is usable one round trip after it was asked for.
        await asyncio.sleep(rtt)
        upstream_reader, upstream_writer = await asyncio.open_connection(args.upstream, args.port)

        def up(n):
            stats.up += n

        def down(n):
            stats.down += n

        await asyncio.gather(delayed_copy(client_reader, upstream_writer, rtt / 2, up),
                             delayed_copy(upstream_reader, client_writer, rtt / 2, down))
    except (ConnectionError, OSError, asyncio.CancelledError):
        pass
    finally:
        live.discard(asyncio.current_task())
        for writer in (client_writer, upstream_writer):
            if writer is not None:
                writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("listen")
    parser.add_argument("upstream")
    parser.add_argument("--rtt-ms", type=float, required=True)
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--stats")
    args = parser.parse_args()
    stats = Stats(args.stats)
    live = set()
    server = await asyncio.start_server(lambda r, w: serve(r, w, args, stats, live), args.listen,
                                        args.port, backlog=256)
    loop = asyncio.get_running_loop()
    done = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, done.set)
    loop.add_signal_handler(signal.SIGUSR1, stats.write)
    print("ready", flush=True)
    await done.wait()
    server.close()
    # Connections still open end with the proxy, quietly.
    for task in list(live):
        task.cancel()
    await asyncio.gather(*live, return_exceptions=True)
    stats.write()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
