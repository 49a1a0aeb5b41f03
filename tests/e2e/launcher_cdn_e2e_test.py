"""Signed releases through a caching edge, end to end: the keyed vexlaunch.exe under Wine reaches
the download host (nginx on loopback, trees that tools/publish_game.py signs) only through a
caching edge (tools/lib/caching_edge.py: nginx proxy_cache keeping content an hour and the roots
a second), as players reach a CDN.
- Three releases published in a row reach the launcher exactly, each installed or updated whole,
  with no refusal: the edge still holds the earlier releases' files at the layout's names, but a
  keyed launcher asks for objects named by their hash, which never change.
- An edge that still holds the previous release's roots hands the launcher that release, which it
  installs whole (its objects are still on the host).
- An edge that holds roots older than the release the player accepted: the launcher keeps itself
  and the installed game as they are, says why in its log, and starts the game.
- Releases pushed with tools/release_push.py to a remote that rclone serves over WebDAV on
  loopback, whose folder the host then serves: the launcher installs the first and updates to
  the second from it.
Run by ctest (win64) like launcher_e2e_test.py: inside tools/lib/wine-session.sh, a virtual
display and the private network namespace, with VEX_BUILD_DIR and VEX_SOURCE_DIR set.
"""
import collections
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

import installed_game  # noqa: E402
import launcher_session as session  # noqa: E402
from caching_edge import CachingEdge  # noqa: E402
from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config, publish_sample_game  # noqa: E402

BUILD = session.Build(os.environ.get("VEX_BUILD_DIR", os.getcwd()))
WORK = os.path.join(BUILD.folder, "e2e-cdn")
ORIGIN = "127.0.0.168"
EDGE = "127.0.0.169"
PATCH = "/vantorel/patch"
LOBBY = "lobby.vantorel.test"
REFUSED_LOG = "[ERROR] Release >> Refused"
ROOTS = (f"{PATCH}/launcher.manifest", f"{PATCH}/vt_patch/game.manifest", f"{PATCH}/launcher.gli")
RELEASE_PUSH = os.path.join(SOURCE, "tools", "release_push.py")
WEBDAV = ("127.0.0.170", 8080)


class WebdavRemote:
    """A remote as a publisher's object store stands: `rclone serve webdav` of `folder`."""

    def __init__(self, folder, work):
        os.makedirs(folder, exist_ok=True)
        self.log = open(os.path.join(work, "webdav.log"), "wb")
        self.process = subprocess.Popen(
            ["rclone", "serve", "webdav", folder, "--addr", f"{WEBDAV[0]}:{WEBDAV[1]}"],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.remote = f":webdav,url='http://{WEBDAV[0]}:{WEBDAV[1]}/':"
        if not session.wait_until(self.listens, 20):
            self.close()
            raise RuntimeError("rclone serve webdav does not listen")

    def listens(self):
        try:
            socket.create_connection(WEBDAV, timeout=0.5).close()
            return True
        except OSError:
            return False

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


class CachingEdgeTest(unittest.TestCase):
    def setUp(self):
        self.root = os.path.join(WORK, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.root, ignore_errors=True)
        self.host_root = os.path.join(self.root, "host")
        self.game = os.path.join(self.root, "game")
        # The launcher knows the edge alone, as players know the CDN's name.
        self.config = launcher_config(201, EDGE)
        self.run = None
        self.releases = {}

    def tearDown(self):
        if self.run is not None:
            self.run.kill()

    def published(self, relative):
        return os.path.join(self.host_root, *PATCH.strip("/").split("/"), *relative.split("/"))

    def publish(self, version):
        """Publishes `version`, and keeps what makes it (its source, gvi.dat and game.manifest)
        to compare the game folder with once the host has moved on."""
        source = publish_sample_game(self.root, self.host_root, version, self.config, BUILD,
                                     output=subprocess.DEVNULL)
        kept = os.path.join(self.root, f"release{version}")
        os.makedirs(kept, exist_ok=True)
        for name in ("gvi.dat", "game.manifest"):
            shutil.copy2(self.published(f"vt_patch/{name}"), kept)
        self.releases[version] = (source, kept)

    def origin(self):
        return DownloadHost(ORIGIN, self.host_root, os.path.join(self.root, "origin"))

    def edge(self, name="edge", root_seconds=1):
        return CachingEdge(EDGE, ORIGIN, os.path.join(self.root, name), root_seconds=root_seconds)

    def warm(self, edge):
        """Another player's launcher has just asked the edge for the roots."""
        for path in ROOTS:
            status, _, _ = edge.fetch(path)
            self.assertEqual(status, 200, path)

    def run_to_the_game(self):
        """A run that must end with the game's start, with no refusal on the way."""
        self.run = session.LauncherRun(BUILD, self.game)
        self.assertEqual(self.run.wait(120), 1, "the run did not end well:\n" + self.run.log())
        started = session.recorded_command_line(self.game)
        self.assertEqual(started, session.game_command_line(session.windows_path(self.game),
                                                            LOBBY),
                         "the game did not start:\n" + self.run.log())
        os.remove(os.path.join(self.game, "command_line.txt"))
        log = self.run.log()
        self.assertNotIn(REFUSED_LOG, log)
        return log

    def assert_installed(self, version, log):
        source, kept = self.releases[version]
        problems = installed_game.differences(self.game, source, os.path.join(kept, "gvi.dat"),
                                              BUILD.vexrez,
                                              manifest=os.path.join(kept, "game.manifest"))
        self.assertEqual(problems, [], f"the game folder is not release {version}:\n" + log)

    def test_three_releases_in_a_row_reach_the_launcher_exactly(self):
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.origin(), self.edge() as edge:
            for version in (1, 2, 3):
                with self.subTest(version=version):
                    self.publish(version)
                    # The roots the edge keeps for a second are gone by the run's first request.
                    time.sleep(1.5)
                    self.assert_installed(version, self.run_to_the_game())
        # Each object reached the host once: every later request for it was the edge's to
        # answer (content an hour), and none of them was a file of another release.
        misses = collections.Counter(request for request, _, cache, _ in edge.log_lines()
                                     if "_objects/" in request and cache != "HIT")
        self.assertTrue(misses, "no object went through the edge")
        self.assertEqual([request for request, count in misses.items() if count > 1], [])

    def test_the_previous_releases_cached_roots_install_that_release_whole(self):
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.origin(), self.edge(root_seconds=3600) as edge:
            self.publish(1)
            self.warm(edge)
            self.publish(2)
            log = self.run_to_the_game()
            self.assert_installed(1, log)

    def test_roots_older_than_the_accepted_release_start_the_installed_game(self):
        session.prepare_game_folder(BUILD, self.game, self.config)
        with self.origin():
            self.publish(1)
            # A second node of the CDN, which takes release 1's roots and keeps them an hour.
            with self.edge("lagging-edge", root_seconds=3600) as lagging:
                self.warm(lagging)
            self.publish(2)
            with self.edge():
                self.assert_installed(2, self.run_to_the_game())
            before = installed_game.files_below(self.game)
            # The player's next start reaches the lagging node.
            with self.edge("lagging-edge", root_seconds=3600) as lagging:
                status, cache, _ = lagging.fetch(ROOTS[1])
                self.assertEqual((status, cache), (200, "HIT"), "the lagging node lost its roots")
                log = self.run_to_the_game()
        for root in ("launcher.manifest", "game.manifest"):
            self.assertRegex(log, rf"Release >> Older {root} \(sequence 1, accepted 2\): the "
                                  rf"installed release stays\r?\n")
        self.assertEqual(installed_game.folder_changes(before, installed_game.files_below(self.game)),
                         [], "the game folder changed:\n" + log)
        self.assert_installed(2, log)

    def test_releases_pushed_to_a_remote_install_and_update_from_it(self):
        remote_folder = os.path.join(self.root, "remote")
        config_file = os.path.join(self.root, "launcher.gli")
        session.prepare_game_folder(BUILD, self.game, self.config)
        remote = WebdavRemote(remote_folder, self.root)
        try:
            for version in (1, 2):
                with self.subTest(version=version):
                    self.publish(version)
                    subprocess.run([sys.executable, RELEASE_PUSH, self.host_root, remote.remote,
                                    "--launcher-gli", config_file], check=True,
                                   stdout=subprocess.DEVNULL)
                    # Players read the remote's folder; the launcher goes through the edge.
                    with DownloadHost(ORIGIN, remote_folder, os.path.join(self.root, "origin")), \
                            self.edge():
                        time.sleep(1.5)
                        self.assert_installed(version, self.run_to_the_game())
        finally:
            remote.close()


if __name__ == "__main__":
    unittest.main()
