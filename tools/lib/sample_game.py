"""A small sample game in two versions, for the demo and the end-to-end tests.

From version 1 to version 2: data/readme.txt, game/Maps/town.dat and game/intro.bik change;
data/news.txt, game/Sound/horn.wav and the archive Music are new; data/options.ini,
game/Sound/old.wav and the archive Old are gone; everything else stays.
"""
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

PUBLISH_GAME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "publish_game.py")


def _bytes(seed, size):
    generator = random.Random(seed)
    words = [b"vantorel ", b"ostrelle ", b"lobby ", b"map ", b"sound ", b"\r\n", b"0123456789 "]
    out = bytearray()
    while len(out) < size:
        out += generator.choice(words)
        if generator.random() < 0.3:
            out += generator.randbytes(generator.randint(1, 64))
    return bytes(out[:size])


def files_of_version(version):
    """{relative path ("/"-separated): bytes} of the game's data files in `version` (1 or 2)."""
    files = {
        "bin/engine.dll": _bytes(1, 96_000),
        "data/readme.txt": f"Vantorel sample game, version {version}\r\n".encode(),
        "game/Maps/field.dat": _bytes(11, 40_000),
        "game/Maps/cave/deep.dat": _bytes(12, 20_000),
        "game/Sound/bell.wav": _bytes(21, 60_000),
        "game/credits.txt": b"Made for the vexlaunch demo\r\n",
    }
    if version == 1:
        files.update({
            "data/options.ini": b"[Options]\r\nMusic=1\r\n",
            "game/Maps/town.dat": _bytes(10, 50_000),
            "game/Sound/old.wav": _bytes(22, 30_000),
            "game/Old/legacy.dat": _bytes(30, 10_000),
            "game/intro.bik": _bytes(40, 120_000),
        })
    else:
        files.update({
            "data/news.txt": b"Version 2: a new town, a horn and music\r\n",
            "game/Maps/town.dat": _bytes(110, 52_000),
            "game/Sound/horn.wav": _bytes(23, 45_000),
            "game/Music/theme.wav": _bytes(50, 150_000),
            "game/intro.bik": _bytes(140, 125_000),
        })
    return files


def filler(seed, size):
    """`size` bytes that do not compress, the same for the same seed: for a game whose package,
    extraction and packing take long enough to be watched or cut."""
    return random.Random(seed).randbytes(size)


def make_sample_game(folder, version, game_program, extra=None):
    """Writes version `version` of the game into `folder` (emptied first), with the files `extra`
    ({relative path: bytes}) added or replaced; the game's program Vantorel.exe is a copy of
    `game_program`."""
    shutil.rmtree(folder, ignore_errors=True)
    for relative, data in {**files_of_version(version), **(extra or {})}.items():
        path = os.path.join(folder, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    shutil.copy2(game_program, os.path.join(folder, "Vantorel.exe"))


def launcher_config(version, cdn1, cdn2=None, lobby="lobby.vantorel.test"):
    """launcher.gli as the publisher ships it (CRLF line ends, quoted texts)."""
    lines = ["[LAUNCHER]", f"VERSION = {version}", 'TITLE = "Vantorel"', 'CDN_GAME_NAME = "vt"',
             f'CDN1 = "{cdn1}"', 'PATH1 = "vantorel/patch"']
    if cdn2 is not None:
        lines += [f'CDN2 = "{cdn2}"', 'PATH2 = "vantorel/patch"']
    lines.append(f'LOBBY_SERVER_DOMAIN = "{lobby}"')
    return ("\r\n".join(lines) + "\r\n").encode()


# publish_sample_game's signing key when none is given: the build's test key, which the keyed
# launcher of the build knows.
BUILD_KEY = "build key"


def publish_sample_game(work, host_root, version, config, build, force_setting=1,
                        launcher_package=(), output=None, extra=None, signing_key=BUILD_KEY,
                        sequence=None, expires_at=None, full_update=1):
    """Makes version `version` of the game (with the files `extra`, see make_sample_game) in
    work/source<version> and publishes it below `host_root` with tools/publish_game.py, with
    `config` as launcher.gli. `build` gives the stand-in game program, the catalogue, the host's
    vexrez and the test key. Returns the game's source folder.

    The release is signed with the build's publisher key, or with `signing_key` (a PEM file), or
    not at all with signing_key=None. `sequence` gives its sequence number (the published one
    plus 1 by default; a lower one is allowed here, to replay an older release) and `expires_at`
    an expiry time (Unix seconds). `full_update` is the FULLUPDATE generation: raised, it makes
    every installed game install the release in full."""
    if signing_key == BUILD_KEY:
        signing_key = build.signing_key
        if not os.path.isfile(signing_key):
            raise FileNotFoundError(f"{signing_key}: the build made no test key (build the "
                                    f"launcher with the win64 preset)")
    source = os.path.join(work, f"source{version}")
    make_sample_game(source, version, build.stub_game, extra)
    config_file = os.path.join(work, "launcher.gli")
    with open(config_file, "wb") as f:
        f.write(config)
    command = [sys.executable, PUBLISH_GAME, source, host_root, "--launcher-gli", config_file,
               "--lcmsg", build.catalogue, "--version", str(version),
               "--force-setting", str(force_setting), "--full-update", str(full_update),
               "--vexrez", build.vexrez]
    if launcher_package:
        command += ["--launcher-package", *launcher_package]
    if signing_key is not None:
        command += ["--signing-key", signing_key]
    if sequence is not None:
        command += ["--sequence", str(sequence), "--allow-lower-sequence"]
    if expires_at is not None:
        command += ["--expires-at", str(expires_at)]
    subprocess.run(command, check=True, stdout=output)
    return source
