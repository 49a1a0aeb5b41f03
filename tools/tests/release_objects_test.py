"""tools/publish_game.py's objects and tools/release_push.py: the objects on the host are exactly
those the kept releases name, each named by the hash of its bytes; the same game makes the same
bytes; --dry-run writes nothing; a push lands what a local publish makes and a push cut at any
step leaves the previous release whole on the remote, which the next push completes.

The push tests serve a folder with `rclone serve webdav` on 127.0.0.N, so they run in the private
network namespace (ctest starts them through tools/lib/private-network.sh). VEX_VEXREZ names a
vexrez built for the build host.
"""
import hashlib
import http.client
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import cache_rules  # noqa: E402
import release_objects  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config  # noqa: E402

PUBLISH_GAME = os.path.join(SOURCE, "tools", "publish_game.py")
RELEASE_PUSH = os.path.join(SOURCE, "tools", "release_push.py")
CATALOGUE = os.path.join(SOURCE, "src", "programs", "vexlaunch", "lcmsg.gli")
VEXREZ = os.environ.get("VEX_VEXREZ", "vexrez")
PUBLISHED = ("vantorel", "patch")  # PATH1 of sample_game's launcher.gli
GAME = "vt"
WEBDAV = "127.0.0.181"
WEBDAV_PORT = 8080

BASE_FILES = {
    "Vantorel.exe": b"MZ stand-in game program",
    "data/readme.txt": b"Vantorel, first words\r\n",
    "game/Maps/town.dat": b"town " * 2000,
    "game/credits.txt": b"Made for the tests\r\n",
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(root):
    """{relative path: bytes} of every file below `root`."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = read(path)
    return found


class Publisher:
    """Publishes games (dicts of files) to a host tree with one key."""

    def __init__(self, work):
        self.work = work
        self.key = os.path.join(work, "publisher.pem")
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-out",
                        self.key], check=True, stdout=subprocess.DEVNULL)
        self.config = os.path.join(work, "launcher.gli")
        with open(self.config, "wb") as f:
            f.write(launcher_config(1, WEBDAV))
        self.games = 0

    def game(self, files):
        self.games += 1
        folder = os.path.join(self.work, f"game{self.games}")
        for relative, data in files.items():
            path = os.path.join(folder, *relative.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return folder

    def publish(self, files, host_root, *extra, check=True, env=None):
        return subprocess.run(
            [sys.executable, PUBLISH_GAME, self.game(files), host_root,
             "--launcher-gli", self.config, "--lcmsg", CATALOGUE, "--version", "1",
             "--vexrez", VEXREZ, "--signing-key", self.key, "--expires-in", "30", *extra],
            check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env or os.environ)


def published(host_root):
    return os.path.join(host_root, *PUBLISHED)


def roots_release(root):
    """The release the roots below the published folder `root` offer."""
    return release_objects.release_of_roots(
        [os.path.join(root, f"{GAME}_patch", "game.manifest"),
         os.path.join(root, "launcher.manifest")])


def objects_present(root):
    """{digest: bytes} of every object below the published folder `root`."""
    folder = os.path.join(root, f"{GAME}_objects")
    return {name.split("/")[-1]: read(os.path.join(folder, *name.split("/")))
            for name in release_objects.present_files(folder)}


class ObjectChecks:
    def assert_objects_are(self, root, releases):
        """The objects below `root` are exactly those `releases` name, each its hash's bytes."""
        present = objects_present(root)
        named = set().union(*(release.digests() for release in releases))
        self.assertEqual(named, set(present))
        for digest, data in present.items():
            self.assertEqual(digest, sha256(data))
        self.assertEqual(
            [(r.sequence, r.entries) for r in releases],
            [(r.sequence, r.entries) for r in
             release_objects.read_record(os.path.join(root, f"{GAME}_objects"))])


class PublishObjectsTest(ObjectChecks, unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.publisher = Publisher(self.folder.name)
        self.host = os.path.join(self.folder.name, "host")

    def tearDown(self):
        self.folder.cleanup()

    def test_the_objects_present_are_exactly_those_the_kept_releases_name(self):
        changed = {**BASE_FILES, "data/readme.txt": b"Vantorel, second words\r\n"}
        cases = [  # (what, files, --keep)
            ("the first release", BASE_FILES, 3),
            ("a new file", {**BASE_FILES, "data/news.txt": b"news\r\n"}, 3),
            ("a changed file", {**changed, "data/news.txt": b"news\r\n"}, 3),
            ("a removed file", changed, 3),
            ("a file back to an older content", BASE_FILES, 3),
            ("the --keep boundary: the oldest kept release goes", BASE_FILES, 3),
            ("a lower --keep drops more at once", changed, 2),
            ("--keep 1 keeps the current release alone", BASE_FILES, 1),
        ]
        history = []
        for what, files, keep in cases:
            with self.subTest(what):
                self.publisher.publish(files, self.host, "--keep", str(keep))
                root = published(self.host)
                history.append(roots_release(root))
                self.assert_objects_are(root, history[-keep:])
        # The same files make the same objects: the publish back to the first content reuses
        # every object of the first release.
        self.assertEqual(history[0].digests() - {e.digest for e in history[0].entries
                                                  if e.name in (b"gvi.dat",)},
                         history[4].digests() - {e.digest for e in history[4].entries
                                                  if e.name in (b"gvi.dat",)})

    def test_a_lost_record_still_keeps_the_release_the_roots_offer(self):
        self.publisher.publish(BASE_FILES, self.host)
        root = published(self.host)
        first = roots_release(root)
        os.remove(os.path.join(root, f"{GAME}_objects", release_objects.RECORD))
        self.publisher.publish({**BASE_FILES, "data/news.txt": b"news\r\n"}, self.host)
        self.assert_objects_are(root, [first, roots_release(root)])

    def test_the_same_game_makes_the_same_bytes_on_another_day_and_in_another_time_zone(self):
        hosts = []
        for zone in ("UTC", "Asia/Tokyo"):
            hosts.append(os.path.join(self.folder.name, f"host-{len(hosts)}"))
            self.publisher.publish(BASE_FILES, hosts[-1], env={**os.environ, "TZ": zone})
            time.sleep(1.1)  # a packing time of its own
        first, second = (tree(published(host)) for host in hosts)
        signed = {os.path.join(f"{GAME}_patch", "game.manifest"), "launcher.manifest"}
        self.assertEqual(set(first), set(second))
        for name in sorted(set(first) - signed):
            self.assertEqual(first[name], second[name], name)

    def test_a_dry_run_writes_nothing_and_lists_what_the_publish_then_does(self):
        for files in (BASE_FILES, {**BASE_FILES, "data/news.txt": b"news\r\n"}):
            self.publisher.publish(files, self.host, "--keep", "2")

        def snapshot():
            return {path: (os.lstat(os.path.join(self.host, path)).st_mtime_ns, data)
                    for path, data in tree(self.host).items()}

        before = snapshot()
        folders_before = sorted(folder for folder, _, _ in os.walk(self.host))
        changed = {**BASE_FILES, "data/readme.txt": b"Vantorel, dry words\r\n"}
        dry = self.publisher.publish(changed, self.host, "--keep", "2", "--dry-run")
        self.assertEqual(before, snapshot())
        self.assertEqual(folders_before, sorted(folder for folder, _, _ in os.walk(self.host)))
        lines = dry.stdout.decode().splitlines()
        writes = {line[6:] for line in lines if line.startswith("write ")}
        removals = {line[7:] for line in lines if line.startswith("remove ")}

        self.publisher.publish(changed, self.host, "--keep", "2")
        after = tree(self.host)
        self.assertEqual({p for p in before if p not in after},
                         {os.path.relpath(p, self.host) for p in removals})
        self.assertTrue({os.path.relpath(p, self.host) for p in writes} >=
                        {p for p in after if p not in before or after[p] != before[p][1]})


class CacheHeadersTest(unittest.TestCase):
    def test_the_test_host_sends_each_files_cache_rule(self):
        digest = "3f" + "0" * 62
        cases = [  # (path below the document root, Cache-Control)
            (f"vantorel/patch/vt_objects/3f/{digest}", cache_rules.OBJECT),
            ("vantorel/patch/launcher.manifest", cache_rules.ROOT),
            ("vantorel/patch/vt_patch/game.manifest", cache_rules.ROOT),
            ("vantorel/patch/launcher.gli", cache_rules.ROOT),
            ("vantorel/patch/vt_objects/releases.txt", cache_rules.ROOT),
            ("vantorel/patch/vt_patch/gvi.dat", cache_rules.LAYOUT),
            ("vantorel/patch/vt_patch/data/readme.txt.cab", cache_rules.LAYOUT),
            ("vantorel/patch/vt_full/full.cab", cache_rules.LAYOUT),
            ("vantorel/patch/launcher.cab", cache_rules.LAYOUT),
            # Not an object: a name that is no hash keeps the short rule.
            (f"vantorel/patch/vt_objects/3f/{digest}.vexpush", cache_rules.LAYOUT),
        ]
        with tempfile.TemporaryDirectory() as work:
            root = os.path.join(work, "root")
            for path, _ in cases:
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "wb") as f:
                    f.write(b"x")
            # Paths with a location of their own (slow, no length) keep their rule too.
            with DownloadHost(WEBDAV, root, os.path.join(work, "nginx"),
                              slow={"/vantorel/patch/vt_full/full.cab": 1 << 20},
                              no_length=["/vantorel/patch/launcher.manifest"]):
                for path, expected in cases:
                    with self.subTest(path):
                        self.assertEqual(expected, cache_rules.cache_control(path))
                        connection = http.client.HTTPConnection(WEBDAV, 80, timeout=10)
                        connection.request("GET", "/" + path)
                        response = connection.getresponse()
                        response.read()
                        connection.close()
                        self.assertEqual(200, response.status)
                        self.assertEqual(expected, response.getheader("Cache-Control"))


def rclone_wrapper(work):
    """A stand-in for rclone that counts its calls in work/calls and, at call work/fail-at, fails
    as a cut transfer would: a copy leaves half the file at its target."""
    path = os.path.join(work, "rclone")
    with open(path, "w") as f:
        f.write(f"""#!{sys.executable}
import json, os, subprocess, sys
work = {work!r}
calls = os.path.join(work, "calls")
count = int(open(calls).read() or 0) + 1 if os.path.exists(calls) else 1
open(calls, "w").write(str(count))
with open(os.path.join(work, "commands"), "a") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
fail_at = int(open(os.path.join(work, "fail-at")).read())
arguments = sys.argv[1:]
if count == fail_at:
    if "copyto" in arguments and os.path.isfile(arguments[-2]):
        data = open(arguments[-2], "rb").read()
        subprocess.run(["rclone", "-q", "rcat", arguments[-1]], input=data[:len(data) // 2])
    sys.exit(1)
os.execvp("rclone", ["rclone"] + arguments)
""")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class WebdavRemote:
    """rclone serve webdav of a folder on loopback, as a remote players' host would read."""

    def __init__(self, folder, work):
        self.folder = folder
        self.log = open(os.path.join(work, "webdav.log"), "wb")
        os.makedirs(folder, exist_ok=True)
        # Listings are read from disk each time: the tests put the folder back between pushes.
        self.process = subprocess.Popen(
            ["rclone", "serve", "webdav", folder, "--addr", f"{WEBDAV}:{WEBDAV_PORT}",
             "--dir-cache-time", "0s", "--poll-interval", "0"],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection((WEBDAV, WEBDAV_PORT), timeout=0.5).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("rclone serve webdav does not listen")
                time.sleep(0.1)
        self.remote = f":webdav,url='http://{WEBDAV}:{WEBDAV_PORT}/':"

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


class PushTest(ObjectChecks, unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.work = self.folder.name
        self.publisher = Publisher(self.work)
        self.served = os.path.join(self.work, "served")
        self.webdav = WebdavRemote(self.served, self.work)

    def tearDown(self):
        self.webdav.close()
        self.folder.cleanup()

    def push(self, staging, rclone="rclone", check=True):
        return subprocess.run([sys.executable, RELEASE_PUSH, staging, self.webdav.remote,
                               "--launcher-gli", self.publisher.config, "--rclone", rclone],
                              check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def assert_uploads_carry_their_cache_rule(self):
        """Every upload of the last push named the Cache-Control of the file it became."""
        with open(os.path.join(self.work, "commands")) as f:
            commands = [json.loads(line) for line in f]
        uploads = [c for c in commands if "copyto" in c and c[-1].startswith(":webdav")]
        self.assertTrue(uploads)
        for command in uploads:
            target = command[-1][len(self.webdav.remote):]
            self.assertTrue(target.endswith(".vexpush"), target)
            header = command[command.index("--header-upload") + 1]
            self.assertEqual(f"Cache-Control: {cache_rules.cache_control(target[:-8])}", header,
                             target)

    def assert_whole(self, remote_root, allowed):
        """The remote's roots are one of `allowed` (sequences) and name objects that are there
        with their bytes; the gvi.dat by its fixed name names cabinets that are there."""
        release = roots_release(remote_root)
        self.assertIn(release.sequence, allowed)
        present = objects_present(remote_root)
        for entry in release.entries:
            self.assertIn(entry.digest, present, entry.name)
            self.assertEqual(entry.size, len(present[entry.digest]))
        patch = os.path.join(remote_root, f"{GAME}_patch")
        for line in read(os.path.join(patch, "gvi.dat")).split(b"\r\n"):
            if b"|" in line:
                name = line.split(b"=", 1)[1].split(b"|")[0][2:].decode().replace("\\", "/")
                self.assertTrue(os.path.isfile(os.path.join(patch, name)), name)

    def test_a_push_lands_the_tree_a_local_publish_makes_and_a_fresh_tree_continues_it(self):
        staging = os.path.join(self.work, "staging")
        for files in (BASE_FILES, {**BASE_FILES, "data/news.txt": b"news\r\n"}):
            self.publisher.publish(files, staging, "--push", self.webdav.remote)
            self.assertEqual(tree(staging), tree(self.served))
        history = [None, roots_release(published(self.served))]
        fresh = os.path.join(self.work, "fresh")
        self.publisher.publish({**BASE_FILES, "data/readme.txt": b"fresh\r\n"}, fresh,
                               "--push", self.webdav.remote)
        remote_root = published(self.served)
        latest = roots_release(remote_root)
        self.assertEqual(history[1].sequence + 1, latest.sequence)
        recorded = release_objects.read_record(os.path.join(remote_root, f"{GAME}_objects"))
        self.assertEqual([1, 2, 3], [release.sequence for release in recorded])
        self.assert_objects_are(remote_root, recorded)

    def test_a_push_cut_at_any_step_leaves_the_previous_release_whole(self):
        # Few files: every step of the push is cut in turn, and each takes two pushes.
        small = {name: BASE_FILES[name]
                 for name in ("Vantorel.exe", "data/readme.txt", "game/credits.txt")}
        staging = os.path.join(self.work, "staging")
        self.publisher.publish(small, staging, "--push", self.webdav.remote)
        previous = os.path.join(self.work, "previous")
        shutil.copytree(self.served, previous)
        self.publisher.publish({**small, "data/readme.txt": b"second\r\n",
                                "data/news.txt": b"news\r\n"}, staging)
        wrapper = rclone_wrapper(self.work)

        def push_failing_at(step):
            shutil.rmtree(self.served)
            shutil.copytree(previous, self.served)
            with open(os.path.join(self.work, "calls"), "w"):
                pass
            with open(os.path.join(self.work, "fail-at"), "w") as f:
                f.write(str(step))
            return self.push(staging, wrapper, check=False)

        push_failing_at(0)
        steps = int(read(os.path.join(self.work, "calls")))
        self.assertEqual(tree(staging), tree(self.served))
        self.assert_uploads_carry_their_cache_rule()
        for step in range(1, steps + 1):
            with self.subTest(step=step):
                result = push_failing_at(step)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(b"previous release whole", result.stderr)
                self.assert_whole(published(self.served), (1, 2))
                result = self.push(staging, check=False)
                self.assertEqual(0, result.returncode, result.stderr.decode())
                self.assertEqual(tree(staging), tree(self.served))


if __name__ == "__main__":
    unittest.main()
