"""origin_offload.py BUILD WORK [LAUNCHERS]: how much of an update reaches the origin when the
players' launchers fetch through a caching edge (tools/lib/caching_edge.py), as players reach a
CDN rather than the publisher's host.

A sample game is published in two versions (tools/publish_game.py, signed with the build's test
key) on nginx at the origin; LAUNCHERS launchers (20 by default) then update version 1 to version
2, one after another, each from a game folder of its own, through one edge that keeps content an
hour and roots a second. Twice: keyed launchers, which fetch every file as the object its signed
hash names, and unkeyed ones, which read the published layout by name. For each it prints the
bytes the origin served, the bytes the launchers received, and the origin's share; the goal is
that the origin serves each changed object once, whatever the number of launchers.

Runs inside tools/lib/wine-session.sh, a display and the private network namespace (see
bench/origin_bench.sh).
"""
import collections
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "lib"))

import launcher_session as session  # noqa: E402
from caching_edge import CachingEdge  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config, publish_sample_game  # noqa: E402

ORIGIN = "127.0.0.51"
EDGE = "127.0.0.52"
PATCH = "/vantorel/patch"


def served_bytes(log, column):
    """The sum of the byte column of an nginx access log written tab-separated."""
    total = 0
    with open(log) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) > column and fields[column].isdigit():
                total += int(fields[column])
    return total


def origin_answers(host):
    """(request path, body bytes) of every answer the origin sent, from its transfer log as nginx
    wrote it (objects under their own names)."""
    answers = []
    with open(host.transfer_log) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 5 and len(fields[0].split()) > 1:
                answers.append((fields[0].split()[1], int(fields[4])))
    return answers


def is_root(path):
    return path.endswith((".manifest", "/launcher.gli"))


class Offload:
    def __init__(self, build, work, launchers):
        self.build = session.Build(build)
        self.work = os.path.abspath(work)
        self.launchers = launchers
        self.host_root = os.path.join(self.work, "host")
        self.config = launcher_config(201, EDGE)

    def publish(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.host_root)
        for version in (1, 2):
            # As a publisher should: the release expires, here in 30 days.
            publish_sample_game(self.work, self.host_root, version, self.config, self.build,
                                output=subprocess.DEVNULL,
                                expires_at=int(time.time()) + 30 * 24 * 3600)
            if version == 1:
                # The installed game every launcher starts from: version 1 as its full
                # installation leaves it, with its manifest.
                self.installed = os.path.join(self.work, "installed1")
                os.makedirs(self.installed)
                full = os.path.join(self.host_root, *PATCH.strip("/").split("/"), "vt_full",
                                    "full.cab")
                subprocess.run(["gcab", "-x", "-C", self.installed, full], check=True,
                               stdout=subprocess.DEVNULL)
                shutil.copy2(os.path.join(self.host_root, *PATCH.strip("/").split("/"),
                                          "vt_patch", "game.manifest"), self.installed)

    def update_one(self, launcher, game):
        shutil.rmtree(game, ignore_errors=True)
        shutil.copytree(self.installed, game)
        session.prepare_game_folder(self.build, game, self.config, launcher=launcher)
        run = session.LauncherRun(self.build, game)
        code = run.wait(120)
        if code is None:
            run.kill()
            raise SystemExit(f"origin_offload: a launcher did not end:\n{run.log()}")
        if session.recorded_command_line(game) is None:
            raise SystemExit(f"origin_offload: a launcher did not reach the game:\n{run.log()}")

    def measure(self, name, launcher):
        session.forget_accepted_releases()
        work = os.path.join(self.work, name)
        with DownloadHost(ORIGIN, self.host_root, os.path.join(work, "origin")) as host, \
                CachingEdge(EDGE, ORIGIN, os.path.join(work, "edge")) as edge:
            for index in range(self.launchers):
                self.update_one(launcher, os.path.join(work, f"game{index}"))
            answers = origin_answers(host)
            received = served_bytes(edge.access_log, 3)
        origin = sum(sent for _, sent in answers)
        roots = sum(sent for path, sent in answers if is_root(path))
        asked = collections.Counter(path for path, _ in answers if not is_root(path))
        share = origin / received if received else 0.0
        print(f"{name:>8}: {self.launchers} launchers received {received:>12,} bytes; "
              f"the origin served {origin:>10,} bytes ({share:.3f} of them): "
              f"{origin - roots:,} of content in {len(asked)} files, "
              f"{sum(1 for count in asked.values() if count > 1)} of them more than once, "
              f"and {roots:,} of roots, asked again by every run", flush=True)
        return origin, received

    def run(self):
        self.publish()
        print(f"origin_offload: {self.launchers} launchers update version 1 to 2 through one "
              f"caching edge (content an hour, roots a second)", flush=True)
        keyed = self.measure("objects", self.build.launcher)
        layout = self.measure("layout", self.build.unkeyed_launcher)
        per_launcher = keyed[1] / self.launchers if self.launchers else 0
        print(f"origin_offload: objects: the origin served {keyed[0] / per_launcher:.2f} "
              f"launchers' worth (goal: 1, each changed object once); layout: "
              f"{layout[0] / (layout[1] / self.launchers):.2f}", flush=True)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    launchers = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    Offload(sys.argv[1], sys.argv[2], launchers).run()


if __name__ == "__main__":
    main()
