"""tools/publish_game.py while players' launchers read the host: a reader fetches the host as a
launcher does (launcher.gli, gvi.dat, full.cab, then every cabinet the gvi.dat names), over and
over, while the sample game's two versions are published in turn with rising version numbers.

A file is owed to the reader when the gvi.dat it read is still one of the last two published, so
a 404 counts only while the publish that could have removed the file has not started; a
cabinet's contents must match the gvi.dat that named it while no newer publish has started. The
publisher waits for one whole read of each version before the next publish, so every version is
read and no check depends on how fast either side is.

Run by ctest (native) in the private network namespace (nginx on 127.0.0.170:80); VEX_VEXREZ
names a vexrez built for the build host, VEX_SOURCE_DIR the source tree.
"""
import configparser
import http.client
import os
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

SOURCE = os.environ.get("VEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "lib"))

from download_host import DownloadHost  # noqa: E402
from sample_game import launcher_config, make_sample_game  # noqa: E402

PUBLISH_GAME = os.path.join(SOURCE, "tools", "publish_game.py")
CATALOGUE = os.path.join(SOURCE, "src", "programs", "vexlaunch", "lcmsg.gli")
VEXREZ = os.environ.get("VEX_VEXREZ", "vexrez")
HOST = "127.0.0.170"
PUBLISHES = 10
WAIT_FOR_A_READ = 120  # seconds; only a hung reader comes near it


def fetch(path):
    """(status, body) of one GET, on a connection of its own as the launcher makes them."""
    connection = http.client.HTTPConnection(HOST, 80, timeout=30)
    try:
        # The host names its files in the players' code page, as the launcher asks for them.
        connection.request("GET", urllib.parse.quote(path, encoding="cp932"))
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def document_version_and_files(document):
    """(CURR, [(name, size)]) of a gvi.dat: the entries of FILES and every REZ section."""
    version, files, section = None, [], None
    for line in document.decode("cp932").split("\r\n"):
        if line.startswith("["):
            section = line.strip("[]")
            continue
        key, _, value = line.partition("=")
        if section == "GAME_VERSION" and key == "CURR":
            version = int(value)
        elif (section == "FILES" or section.startswith("REZ_")) and key.isdigit():
            name, _, size = value.rsplit("|", 2)
            files.append((name, int(size)))
    return version, files


def cabinet_file_size(cabinet):
    """The unpacked size of a one-file cabinet's file (its first CFFILE), or None."""
    if len(cabinet) < 36 or cabinet[:4] != b"MSCF":
        return None
    first_file = struct.unpack_from("<I", cabinet, 16)[0]
    if first_file + 4 > len(cabinet):
        return None
    return struct.unpack_from("<I", cabinet, first_file)[0]


class HostReader(threading.Thread):
    """Reads the host as a launcher would until told to stop; collects what it was owed and did
    not get. `publisher.started` is the version of the last publish begun."""

    def __init__(self, publisher):
        super().__init__(daemon=True)
        self.publisher = publisher
        self.faults = []
        self.versions_read = set()
        self.reads = 0
        self.changed = threading.Condition()
        self.stopping = False

    def run(self):
        try:
            while not self.stopping:
                self.read_once()
                with self.changed:
                    self.reads += 1
                    self.changed.notify_all()
        except Exception as error:  # a broken reader must fail the test, not hang it
            self.faults.append(f"the reader stopped: {error!r}")
            with self.changed:
                self.stopping = True
                self.changed.notify_all()

    def wait_for_a_whole_read(self):
        """Returns when a read that began after this call has ended (False if the reader
        stopped)."""
        with self.changed:
            target = self.reads + 2
            return self.changed.wait_for(lambda: self.reads >= target or self.stopping,
                                         WAIT_FOR_A_READ) and not self.stopping

    def owed(self, version, later):
        """Whether a reader holding gvi.dat `version` may still expect what it names: until the
        `later`-th publish after it begins."""
        return self.publisher.started < version + later

    def read_once(self):
        status, config = fetch("/vantorel/patch/launcher.gli")
        if status != 200:
            self.faults.append(f"launcher.gli: {status}")
            return
        parser = configparser.ConfigParser(interpolation=None)
        parser.read_string(config.decode("latin-1"))
        game = parser["LAUNCHER"]["CDN_GAME_NAME"].strip('"')
        remote = "/" + parser["LAUNCHER"]["PATH1"].strip('"').strip("/")
        status, document = fetch(f"{remote}/{game}_patch/gvi.dat")
        if status != 200:
            self.faults.append(f"gvi.dat: {status}")
            return
        version, files = document_version_and_files(document)
        self.versions_read.add(version)
        status, _ = fetch(f"{remote}/{game}_full/full.cab")
        if status != 200 and self.owed(version, 2):
            self.faults.append(f"full.cab after gvi.dat {version}: {status}")
        for name, size in files:
            path = f"{remote}/{game}_patch/" + name[2:].replace("\\", "/")
            status, cabinet = fetch(path)
            if status != 200:
                if self.owed(version, 2):
                    self.faults.append(f"{name} of gvi.dat {version}: {status}")
            elif cabinet_file_size(cabinet) != size and self.owed(version, 1):
                self.faults.append(f"{name} of gvi.dat {version}: a cabinet of another version "
                                   f"({cabinet_file_size(cabinet)} bytes unpacked, not {size})")


class PublishWhileReadingTest(unittest.TestCase):
    started = 0

    def publish(self, version):
        self.started = version
        source = self.sources[(version - 1) % 2]
        subprocess.run([sys.executable, PUBLISH_GAME, source, self.host_root,
                        "--launcher-gli", self.config, "--lcmsg", CATALOGUE,
                        "--version", str(version), "--vexrez", VEXREZ],
                       check=True, stdout=subprocess.DEVNULL)

    def test_a_reader_finds_everything_the_last_two_version_documents_name(self):
        with tempfile.TemporaryDirectory(dir=os.getcwd()) as work:
            stand_in = os.path.join(work, "Vantorel.exe")
            with open(stand_in, "wb") as f:
                f.write(b"MZ stand-in game program")
            # Version 1 -> 2 changes, adds and drops files and whole archives, and 2 -> 1 the
            # other way round.
            self.sources = [os.path.join(work, f"source{n}") for n in (1, 2)]
            for n, folder in enumerate(self.sources, 1):
                make_sample_game(folder, n, stand_in)
                # A Japanese name that each version drops (表 ends in the backslash's byte).
                os.makedirs(os.path.join(folder, "docs"))
                with open(os.path.join(folder, "docs", f"\u8868{n}.txt"), "wb") as f:
                    f.write(b"notes of version %d" % n)
            self.config = os.path.join(work, "launcher.gli")
            with open(self.config, "wb") as f:
                f.write(launcher_config(1, HOST))
            self.host_root = os.path.join(work, "host")
            self.publish(1)

            reader = HostReader(self)
            with DownloadHost(HOST, self.host_root, os.path.join(work, "nginx")):
                reader.start()
                try:
                    self.assertTrue(reader.wait_for_a_whole_read(), reader.faults)
                    for version in range(2, PUBLISHES + 2):
                        self.publish(version)
                        self.assertTrue(reader.wait_for_a_whole_read(), reader.faults)
                finally:
                    reader.stopping = True
                    reader.join()
            self.assertEqual([], reader.faults)
            self.assertEqual(set(range(1, PUBLISHES + 2)), reader.versions_read)


if __name__ == "__main__":
    unittest.main()
