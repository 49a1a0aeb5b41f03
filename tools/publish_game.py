#!/usr/bin/env python3
"""Publishes a game on a download host folder, in the layout the launcher reads.

    publish_game.py GAME_FOLDER HOST_ROOT --launcher-gli FILE --lcmsg FILE --version N
                    [--executable NAME] [--force-setting N] [--full-update N]
                    [--launcher-package FILE ...] [--vexrez PATH]
                    [--signing-key KEY.pem [--sequence N] [--expires-at SECONDS | --expires-in DAYS]]
                    [--keep N] [--dry-run] [--push REMOTE]

GAME_FOLDER is the game as players should have it, without the launcher's files:
  - every file outside the folder "game" is a plain file of the game folder;
  - every folder game\\A becomes the rez archive game\\A.rez (its files below a top directory A);
  - files lying directly in "game" go to game\\game_file.rez, at its top level.
The archives are packed by vexrez exactly as the launcher's update packs them, so an installed
game and an updated one are alike. Names may be Japanese: players' Windows reads every name the
launcher handles in code page 932 (Shift-JIS), so gvi.dat, the cabinets and the archives carry
them in its bytes, and vexrez walks them in it.

The launcher configuration FILE (launcher.gli, as players' launchers should read it) says where:
everything goes below HOST_ROOT/<PATH1>/, with CDN_GAME_NAME as <game>:
  launcher.gli                  the configuration (its VERSION decides launcher updates)
  launcher.cab                  the launcher package for the updater (with --launcher-package)
  <game>_patch/gvi.dat          the version information: CURR = --version
  <game>_patch/<name>.cab       one cabinet per file, for the update file by file
  <game>_full/full.cab          the whole installed game, gvi.dat and the launcher's two text files

With --signing-key (the publisher's P-256 private key, PEM) two signed manifests go beside
(see tools/release_manifest.py), for launchers built with the publisher's public key:
  launcher.manifest             launcher.gli and launcher.cab
  <game>_patch/game.manifest    gvi.dat, full.cab, every cabinet, and every installed file
Each publish raises their sequence number (launchers refuse a release older than one they took,
and one below the floor they were built with: the script prints the value to build them with).
A signed publish without --expires-in or --expires-at is warned of: such a release never expires.

A signed publish also writes every file the manifests list for download as an object named by
its SHA-256, below <game>_objects/, and keeps the objects of the last --keep releases (see
release_objects.py); caches may keep objects for ever, and only the manifests change in place.
--dry-run lists what would be written and removed. --push REMOTE then uploads HOST_ROOT, a
staging tree, with rclone (see release_push.py).

A file's stamp is taken from its contents, so a file is fetched again by players exactly when it
changed since the version they have. The new version is made beside the published folders and
then moved in file by file (see put_in_place), so a player's launcher that read the current or
the previous gvi.dat finds every file it names, whenever it asks.
"""
import argparse
import configparser
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_manifest  # noqa: E402
import release_objects  # noqa: E402
import release_push  # noqa: E402
import rez_canonical  # noqa: E402
import windows_names  # noqa: E402

ARCHIVE_FOLDER = "game"
LOOSE_ARCHIVE = "game_file"
# The ANSI code page of players' (Japanese) Windows, as Python and as vexrez name it.
CODE_PAGE = windows_names.CODE_PAGE
VEXREZ_CODE_PAGE = ["--code-page", "932"]
# A cabinet entry's attribute: its name is UTF-8.
NAME_IS_UTF = 0x80
# Every cabinet entry's date and time (MS-DOS form): 2000-01-01 00:00, the time rez_canonical
# gives the archives.
FIXED_DATE = (2000 - 1980) << 9 | 1 << 5 | 1
FIXED_TIME = 0
GAME_MANIFEST = "game.manifest"
LAUNCHER_MANIFEST = "launcher.manifest"
# Releases whose objects the host keeps: players whose cache still holds one of the two before
# the current one find everything it names.
DEFAULT_KEEP = 3


def fail(message):
    sys.exit(f"publish_game.py: {message}")


def launcher_section(path):
    """The [LAUNCHER] section of a launcher.gli (UTF-8 or plain ANSI, any line ends)."""
    parser = configparser.ConfigParser(interpolation=None)
    with open(path, "rb") as f:
        parser.read_string(f.read().decode("latin-1"))
    if not parser.has_section("LAUNCHER"):
        fail(f"{path} has no [LAUNCHER] section")
    return parser["LAUNCHER"]


def read_launcher_config(path):
    """CDN_GAME_NAME and PATH1 of a launcher.gli."""
    section = launcher_section(path)
    game = section.get("CDN_GAME_NAME", "").strip().strip('"')
    remote = section.get("PATH1", "").strip().strip('"').strip("/")
    if not game or not remote:
        fail(f"{path} names no CDN_GAME_NAME or PATH1")
    return game, remote


def launcher_version(path):
    """VERSION of a launcher.gli, which its manifest carries."""
    text = launcher_section(path).get("VERSION", "").strip().strip('"')
    try:
        version = int(text)
    except ValueError:
        fail(f"{path}: VERSION {text!r} is no whole number")
    if not -2**63 <= version < 2**63:
        fail(f"{path}: VERSION {version} does not fit 64 bits")
    return version


def checked_name(relative):
    """The file list name of a game file ("\\"-separated), refused when players' launchers would
    refuse it or the document could not carry it."""
    try:
        encoded = relative.encode(CODE_PAGE)
    except UnicodeEncodeError:
        fail(f"{relative}: file names must be characters of code page 932 (Japanese Windows)")
    if any(c in relative for c in "|=:*?") or any(ord(c) < 0x20 or ord(c) == 0x7F
                                                   for c in relative):
        fail(f"{relative}: file names may not hold | = : * ? or control characters")
    # The document ends a name at a "|" byte, and some characters have it as their second byte.
    if b"|" in encoded:
        fail(f"{relative}: a character of this name has \"|\" as its second byte in code page "
             f"932 (such as \u30dd), which would cut the name short in gvi.dat")
    parts = relative.split("/")
    if any(part in ("", ".", "..") or part.startswith(".") or windows_names.ends_badly(part)
           for part in parts):
        fail(f"{relative}: no name may begin or end with a dot or a space")
    devices = [part for part in parts if windows_names.is_device_name(part)]
    if devices:
        fail(f"{relative}: Windows opens {devices[0]!r} as a device, whatever its extension "
             f"(CON, PRN, AUX, NUL, COM1-9 and LPT1-9 are no file or folder names)")
    return "\\".join(parts)


def refuse_case_twins(files):
    """Refuses two files or folders whose names Windows takes as one: on players' NTFS they
    differ neither in ASCII case nor in the case of fullwidth, Greek or Cyrillic letters, and a
    name written in two of the code page's duplicate encodings is one name too."""
    spellings = {}
    for relative in files:
        parts = relative.split("/")
        for depth in range(1, len(parts) + 1):
            name = "/".join(parts[:depth])
            spellings.setdefault(windows_names.folded(name), set()).add(name)
    twins = sorted(sorted(names) for names in spellings.values() if len(names) > 1)
    if twins:
        fail("Windows takes these names as one, so players could have only one of each: " +
             "; ".join(" and ".join(names) for names in twins))


def on_disk(name):
    """The path, for this host's file functions, of a file named by the code page 932 bytes of
    `name` (bytes that are no UTF-8 ride along as surrogates and come back out unchanged)."""
    return os.fsdecode(name.encode(CODE_PAGE))


def stamp_of(path):
    """A positive 64-bit number that changes with the file's contents."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return int.from_bytes(digest.digest()[:8], "big") & 0x7FFF_FFFF_FFFF_FFFF


def game_files(source):
    """Every file below `source`, as "/"-separated relative paths in a stable order."""
    found = []
    for folder, subfolders, files in os.walk(source):
        subfolders.sort()
        for name in sorted(files):
            found.append(os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/"))
    return found


def plan_sections(source):
    """(plain files, {archive: [files]}): the document's FILES and REZ sections."""
    plain, archives = [], {}
    files = game_files(source)
    for relative in files:
        checked_name(relative)
    refuse_case_twins(files)
    for relative in files:
        parts = relative.split("/")
        if parts[0] != ARCHIVE_FOLDER or len(parts) == 1:
            plain.append(relative)
        elif len(parts) == 2:
            archives.setdefault(LOOSE_ARCHIVE, []).append(relative)
        else:
            if parts[1].lower() == LOOSE_ARCHIVE:
                fail(f"{relative}: the folder game/{parts[1]} is reserved for loose files")
            archives.setdefault(parts[1], []).append(relative)
    return plain, archives


def file_line(source, relative):
    path = os.path.join(source, relative)
    size = min(os.path.getsize(path), 2**31 - 1)
    return f".\\{checked_name(relative)}.cab|{stamp_of(path)}|{size}"


def version_document(source, plain, archives, args):
    lines = ["[GAME_VERSION]", "COUNT=1", f"CURR={args.version}"]
    info = [f"EXECUTABLE={args.executable}", f"FORCESETTING={args.force_setting}",
            f"FULLUPDATE={args.full_update}"]
    lines += ["[GAME_INFO]", f"COUNT={len(info)}"] + info
    lines += ["[FILES]", f"COUNT={len(plain)}"]
    lines += [f"{i + 1}={file_line(source, name)}" for i, name in enumerate(plain)]
    for archive, names in archives.items():
        # A REZ section's first entry is not part of its file list.
        lines += [f"[REZ_{archive}]", f"COUNT={len(names) + 1}", f"ARCHIVE={archive}.rez"]
        lines += [f"{i + 1}={file_line(source, name)}" for i, name in enumerate(names)]
    return ("\r\n".join(lines) + "\r\n").encode(CODE_PAGE)


def make_cabinet(cabinet, root, names):
    """A cabinet of the files `names` ("/"-separated, relative to `root`), compressed. The names
    are stored as their bytes on disk, code page 932 like every name players' Windows reads."""
    os.makedirs(os.path.dirname(cabinet), exist_ok=True)
    subprocess.run(["gcab", "-c", "-z", os.path.abspath(cabinet)] + names, cwd=root, check=True,
                   stdout=subprocess.DEVNULL)
    settle_entries(cabinet)


def settle_entries(cabinet):
    """Clears the flag that says a cabinet entry's name is UTF-8, and gives every entry one fixed
    date. gcab sets the flag on every name with a byte above 127, but these names are in the
    ANSI code page, which is how Windows reads a name without the flag. gcab takes the date from
    the file, in the local time zone: a fixed one makes the same files the same cabinet, on any
    machine, so the cabinet's object (named by its hash) is reused instead of stored anew.
    The entries lie between the folder entry and the data: the header gives their offset (at
    16) and count (at 28), gcab's one folder entry (at 36) where the data starts; an entry holds
    its date and time at 10 and 12, its attributes at 14 and its name, ending in a zero, from
    16. No checksum covers the entries."""
    with open(cabinet, "r+b") as f:
        header = f.read(40)
        entries_at, = struct.unpack_from("<I", header, 16)
        count, = struct.unpack_from("<H", header, 28)
        data_at, = struct.unpack_from("<I", header, 36)
        f.seek(entries_at)
        entries = bytearray(f.read(data_at - entries_at))
        at = 0
        for _ in range(count):
            attributes, = struct.unpack_from("<H", entries, at + 14)
            struct.pack_into("<HHH", entries, at + 10, FIXED_DATE, FIXED_TIME,
                             attributes & ~NAME_IS_UTF)
            at = entries.index(0, at + 16) + 1
        f.seek(entries_at)
        f.write(entries)


def make_file_cabinet(cabinet, path, name):
    """A cabinet of the file `path`, stored under `name` (its base name) in code page 932."""
    with tempfile.TemporaryDirectory() as stage:
        os.symlink(os.path.abspath(path), os.path.join(stage, on_disk(name)))
        make_cabinet(cabinet, stage, [on_disk(name)])


def stage_tree(source, names, stage):
    """Links the files `names` ("/"-separated, relative to `source`) into `stage` under their
    names in code page 932, so that vexrez packs them as players' Windows names them."""
    for name in names:
        target = os.path.join(stage, on_disk(name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.symlink(os.path.join(source, name), target)


def pack_archives(source, archives, stage, vexrez):
    """Packs each archive into stage/game/<A>.rez as the launcher's update would."""
    os.makedirs(os.path.join(stage, ARCHIVE_FOLDER), exist_ok=True)
    for archive, names in archives.items():
        target = os.path.join(stage, ARCHIVE_FOLDER, on_disk(archive) + ".rez")
        with tempfile.TemporaryDirectory() as unpacked:
            # The files as the update unpacks them into its temporary "game" folder.
            stage_tree(source, names, unpacked)
            folder = os.path.join(unpacked, ARCHIVE_FOLDER)
            if archive == LOOSE_ARCHIVE:
                command = [vexrez, "C", target, folder + "/"]
            else:
                command = [vexrez, "C", target, os.path.join(folder, on_disk(archive)),
                           "--under-folder-name"]
            run_quietly(command + VEXREZ_CODE_PAGE)
        rez_canonical.make_canonical(target)


def run_quietly(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        # vexrez prints names in the code page it walks them in.
        output = result.stdout.decode(CODE_PAGE, errors="replace")
        fail(f"{' '.join(command)} failed:\n{output}")


def publish_patch(source, plain, archives, document, patch):
    with open(os.path.join(patch, "gvi.dat"), "wb") as f:
        f.write(document)
    for relative in plain + [n for names in archives.values() for n in names]:
        make_file_cabinet(os.path.join(patch, on_disk(relative) + ".cab"),
                          os.path.join(source, relative), relative.split("/")[-1])


def publish_full(source, plain, archives, document, args, full):
    with tempfile.TemporaryDirectory() as stage:
        for relative in plain:
            target = os.path.join(stage, on_disk(relative))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(source, relative), target)
        pack_archives(source, archives, stage, args.vexrez)
        with open(os.path.join(stage, "gvi.dat"), "wb") as f:
            f.write(document)
        # The installation clears the game folder, the launcher's text files included.
        shutil.copy2(args.launcher_gli, os.path.join(stage, "launcher.gli"))
        shutil.copy2(args.lcmsg, os.path.join(stage, "lcmsg.gli"))
        make_cabinet(os.path.join(full, "full.cab"), stage, game_files(stage))


def replace_file(fresh, target):
    """Puts the finished file `fresh` at `target` in one step: a reader gets the old file or the
    new one, never a gap or a part. Both lie below the published folder, on one file system."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.replace(fresh, target)


def document_cabinets(path):
    """The cabinets ("/"-separated, relative to the patch folder, as named on disk) that the
    gvi.dat at `path` names, or an empty set when there is none yet."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode(CODE_PAGE, errors="replace")
    except FileNotFoundError:
        return set()
    cabinets, section = set(), ""
    for line in text.splitlines():
        if line.startswith("["):
            section = line.strip().strip("[]")
            continue
        key, _, value = line.partition("=")
        if (section == "FILES" or section.startswith("REZ_")) and key.strip().isdigit():
            name = value.split("|", 1)[0]
            cabinets.add(on_disk(name[2:].replace("\\", "/")))
    return cabinets


def unnamed_files(patch, kept):
    """The files of the patch folder but gvi.dat and the files `kept` ("/"-separated)."""
    if not os.path.isdir(patch):
        return []
    return [name for name in game_files(patch) if name != "gvi.dat" and name not in kept]


def remove_unnamed(patch, kept):
    """Removes every file of the patch folder but gvi.dat and the files `kept`, then the
    folders that are left empty."""
    for name in unnamed_files(patch, kept):
        os.remove(os.path.join(patch, *name.split("/")))
    for folder, subfolders, files in os.walk(patch, topdown=False):
        if folder != patch and not os.listdir(folder):
            os.rmdir(folder)


def layout_removals(patch_stage, patch):
    """What put_in_place removes from the patch folder."""
    cabinets = {name for name in game_files(patch_stage) if name != "gvi.dat"}
    previous = document_cabinets(os.path.join(patch, "gvi.dat"))
    return unnamed_files(patch, previous | cabinets | {GAME_MANIFEST})


def put_in_place(patch_stage, full_stage, patch, full):
    """Moves a finished version into the published folders, file by file, in the order that
    keeps every player's launcher whole: a launcher that read the current or the previous
    gvi.dat finds every cabinet it names, and the folders never disappear.

    The new cabinets and full.cab come first, so whoever reads the new gvi.dat finds them; then
    gvi.dat; last, the cabinets that neither it nor the previous gvi.dat name are removed, so a
    launcher still working from the previous one keeps finding its files."""
    os.makedirs(patch, exist_ok=True)
    cabinets = [name for name in game_files(patch_stage) if name != "gvi.dat"]
    for name in cabinets:
        replace_file(os.path.join(patch_stage, *name.split("/")),
                     os.path.join(patch, *name.split("/")))
    replace_file(os.path.join(full_stage, "full.cab"), os.path.join(full, "full.cab"))
    previous = document_cabinets(os.path.join(patch, "gvi.dat"))
    replace_file(os.path.join(patch_stage, "gvi.dat"), os.path.join(patch, "gvi.dat"))
    # The manifest stays until its successor replaces it: it keeps the sequence number.
    remove_unnamed(patch, previous | set(cabinets) | {GAME_MANIFEST})


# -- signed manifests ------------------------------------------------------------------------------

def plan_signing(args, published, patch):
    """The signing of this publish, settled before anything is written (None without a key)."""
    if args.signing_key is None:
        if args.sequence is not None or args.expires_at is not None or args.expires_in is not None:
            fail("--sequence, --expires-at and --expires-in need --signing-key")
        return None
    try:
        return release_manifest.Signing.plan(
            args.signing_key, [os.path.join(published, LAUNCHER_MANIFEST),
                               os.path.join(patch, GAME_MANIFEST)],
            args.sequence, args.allow_lower_sequence, args.expires_at, args.expires_in)
    except release_manifest.ManifestError as error:
        fail(str(error))


def signed(signing, kind, version, entries):
    try:
        return signing.manifest(kind, version, entries)
    except release_manifest.ManifestError as error:
        fail(str(error))


class Downloads:
    """The download lines of a manifest being made, and the file each one was hashed from: the
    objects are copied from the very bytes the manifest vouches for."""

    def __init__(self):
        self.sources = {}

    def line(self, path, name):
        line = release_manifest.entry_line("download", path, name)
        self.sources[line.split(b" ")[1].decode()] = path
        return line


def game_manifest(signing, downloads, source, plain, archives, version, patch_stage,
                  full_stage):
    """game.manifest: the files the launcher downloads (as named after "<game>_patch/", full.cab
    by its own name) and every installed file, named as in gvi.dat's file lists."""
    entries = [downloads.line(os.path.join(patch_stage, "gvi.dat"), b"gvi.dat"),
               downloads.line(os.path.join(full_stage, "full.cab"), b"full.cab")]
    listed = plain + [name for names in archives.values() for name in names]
    names = [checked_name(relative).encode(CODE_PAGE) for relative in listed]
    entries += [downloads.line(os.path.join(patch_stage, on_disk(relative) + ".cab"),
                               name + b".cab") for relative, name in zip(listed, names)]
    entries += [release_manifest.entry_line("installed", os.path.join(source, relative), name)
                for relative, name in zip(listed, names)]
    return signed(signing, "game", version, entries)


def launcher_manifest(signing, downloads, launcher_gli, package):
    """launcher.manifest: launcher.gli and, when the host has one, launcher.cab."""
    entries = [downloads.line(launcher_gli, b"launcher.gli")]
    if package is not None:
        entries.append(downloads.line(package, b"launcher.cab"))
    return signed(signing, "launcher", launcher_version(launcher_gli), entries)


def write_in_place(data, target):
    """Writes `data` beside `target`, to disk, then puts it in place in one step."""
    fresh = target + ".new"
    with open(fresh, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    replace_file(fresh, target)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("game_folder")
    parser.add_argument("host_root")
    parser.add_argument("--launcher-gli", required=True)
    parser.add_argument("--lcmsg", required=True)
    parser.add_argument("--version", type=int, required=True, help="CURR, above 0")
    parser.add_argument("--executable", default="Vantorel.exe")
    parser.add_argument("--force-setting", type=int, default=1,
                        help="settings generation: raise it to reset the players' settings")
    parser.add_argument("--full-update", type=int, default=1,
                        help="full package generation (above 0): raise it to make every player "
                             "reinstall")
    parser.add_argument("--launcher-package", nargs="+", default=[], metavar="FILE",
                        help="files of launcher.cab, for the updater RazuRa")
    parser.add_argument("--vexrez", default=shutil.which("vexrez") or "vexrez")
    parser.add_argument("--signing-key", metavar="KEY.pem",
                        help="the publisher's P-256 private key: write signed manifests")
    parser.add_argument("--sequence", type=int, metavar="N",
                        help="the release's sequence number (default: the published one plus 1)")
    parser.add_argument("--allow-lower-sequence", action="store_true",
                        help=argparse.SUPPRESS)  # for tests that replay an older release
    expiry = parser.add_mutually_exclusive_group()
    expiry.add_argument("--expires-at", type=int, metavar="UNIX_SECONDS",
                        help="keyed launchers refuse the release from then on")
    expiry.add_argument("--expires-in", type=float, metavar="DAYS",
                        help="keyed launchers refuse the release after so many days")
    parser.add_argument("--keep", type=int, default=DEFAULT_KEEP, metavar="N",
                        help=f"keep the objects of the last N releases (default {DEFAULT_KEEP})")
    parser.add_argument("--dry-run", action="store_true",
                        help="list what would be written and removed, and write nothing")
    parser.add_argument("--push", metavar="REMOTE",
                        help="then upload HOST_ROOT to this rclone remote (the host's document "
                             "root), in the same safe order")
    parser.add_argument("--rclone", default="rclone", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.version <= 0:
        fail("--version must be above 0")
    if args.full_update <= 0:
        # Players whose installed generation is 0 never reinstall, whatever comes later.
        fail("--full-update must be above 0")
    if args.keep < 1:
        fail("--keep must be 1 or more: the release just published is one of them")
    if args.dry_run and args.push:
        fail("--dry-run lists what a publish does to HOST_ROOT: run it without --push")
    if shutil.which("gcab") is None:
        fail("gcab is missing (tools/setup.sh installs it)")
    return args


class Publish:
    """A publish being made: every file staged first, then put in place in order."""

    def __init__(self, args, stage_root, published, game):
        self.args, self.published, self.game = args, published, game
        self.patch, self.full = (os.path.join(published, f"{game}_{kind}")
                                 for kind in ("patch", "full"))
        self.objects = release_objects.objects_folder(published, game)
        self.stages = [os.path.join(stage_root, f"{game}_{kind}.new")
                       for kind in ("patch", "full")]
        self.package = os.path.join(published, "launcher.cab")
        self.fresh_package = None
        self.config_stage = os.path.join(stage_root, "launcher.gli.new")
        self.manifests = []
        self.kept = None  # the releases whose objects stay, with a signing key
        self.downloads = Downloads()

    def manifest_paths(self):
        return [os.path.join(self.patch, GAME_MANIFEST),
                os.path.join(self.published, LAUNCHER_MANIFEST)]

    def stage(self, source, plain, archives, document):
        args = self.args
        for stage in self.stages:
            shutil.rmtree(stage, ignore_errors=True)
            os.makedirs(stage)
        publish_patch(source, plain, archives, document, self.stages[0])
        publish_full(source, plain, archives, document, args, self.stages[1])
        if args.launcher_package:
            self.fresh_package = os.path.join(os.path.dirname(self.config_stage),
                                              "launcher.cab.new")
            with tempfile.TemporaryDirectory() as stage:
                for file in args.launcher_package:
                    shutil.copy2(file, stage)
                make_cabinet(self.fresh_package, stage,
                             sorted(os.path.basename(f) for f in args.launcher_package))
        shutil.copy2(args.launcher_gli, self.config_stage)

    def sign(self, signing, source, plain, archives):
        """Both manifests, signed from the very bytes that are then moved in, and the releases
        whose objects stay once this one is out."""
        try:
            current = release_objects.release_of_roots(self.manifest_paths())
            recorded = release_objects.read_record(self.objects)
        except release_objects.RecordError as error:
            fail(str(error))
        if self.fresh_package is None and not os.path.isfile(self.package):
            signed_package = None
        else:
            signed_package = self.fresh_package or self.package
        game_bytes = game_manifest(signing, self.downloads, source, plain, archives,
                                   self.args.version, *self.stages)
        launcher_bytes = launcher_manifest(signing, self.downloads, self.config_stage,
                                           signed_package)
        self.manifests = list(zip([game_bytes, launcher_bytes], self.manifest_paths()))
        new = release_objects.Release(
            signing.sequence, tuple(release_objects.downloads_of(game_bytes) +
                                    release_objects.downloads_of(launcher_bytes)))
        self.kept = release_objects.kept_releases(recorded, current, new, self.args.keep)

    def new_objects(self):
        return [] if self.kept is None else \
            release_objects.missing_objects(self.objects, self.kept[-1])

    def unkept_objects(self):
        return [] if self.kept is None else \
            release_objects.unkept_files(self.objects, self.kept)

    def report_plan(self):
        """What put_in_place would write and remove (--dry-run)."""
        writes = [release_objects.object_path(self.objects, entry.digest)
                  for entry in self.new_objects()]
        writes += [os.path.join(self.patch, *name.split("/"))
                   for name in game_files(self.stages[0]) if name != "gvi.dat"]
        writes += [os.path.join(self.full, "full.cab"), os.path.join(self.patch, "gvi.dat")]
        if self.fresh_package is not None:
            writes.append(self.package)
        writes += [target for _, target in self.manifests]
        writes.append(os.path.join(self.published, "launcher.gli"))
        removals = [os.path.join(self.patch, *name.split("/"))
                    for name in layout_removals(self.stages[0], self.patch)]
        if self.kept is not None:
            writes.append(os.path.join(self.objects, release_objects.RECORD))
            removals += [os.path.join(self.objects, *name.split("/"))
                         for name in self.unkept_objects()]
        for path in writes:
            print(f"write {path}")
        for path in removals:
            print(f"remove {path}")

    def put_in_place(self):
        """New objects first (whoever reads the new roots finds them), then the layout by fixed
        names as before, then the roots: game.manifest, launcher.manifest and launcher.gli, which
        a keyed launcher takes by the hash launcher.manifest gives. Objects that no kept release
        names go last, once the new roots are what players get."""
        for entry in self.new_objects():
            release_objects.write_object(self.objects, entry.digest,
                                         self.downloads.sources[entry.digest])
        put_in_place(*self.stages, self.patch, self.full)
        for stage in self.stages:
            shutil.rmtree(stage)
        if self.fresh_package is not None:
            replace_file(self.fresh_package, self.package)
        for data, target in self.manifests:
            write_in_place(data, target)
        replace_file(self.config_stage, os.path.join(self.published, "launcher.gli"))
        if self.kept is not None:
            release_objects.write_record(self.objects, self.kept)
            release_objects.remove_files(self.objects, self.unkept_objects())


def report(args, game, plain, archives, published, signing):
    print(f"published version {args.version} of {game}: {len(plain)} plain files, "
          f"{len(archives)} archives, below {published}")
    if signing is None:
        return
    expiry = "" if signing.expires_at is None else f", expires at {signing.expires_at}"
    print(f"signed as release {signing.sequence}{expiry} with the key whose public line is "
          f"{signing.public}")
    # Launchers built from now on need not take any older release, whatever a player's
    # registry says (or no longer says).
    print(f"build the next launchers with -DVEX_SEQUENCE_FLOOR={signing.sequence}")
    if signing.expires_at is None:
        print("publish_game.py: warning: signed without --expires-in or --expires-at: this "
              "release never expires, so a frozen or hijacked host can serve it for ever to "
              "launchers that have not yet taken a later one", file=sys.stderr)


def main():
    args = parse_arguments()
    game, remote = read_launcher_config(args.launcher_gli)
    source = os.path.abspath(args.game_folder)
    plain, archives = plan_sections(source)
    document = version_document(source, plain, archives, args)

    published = os.path.join(args.host_root, *remote.split("/"))
    rclone = release_push.Rclone(args.rclone, args.push) if args.push else None
    if rclone is not None:
        # The remote is the host players read: its roots and record decide the sequence and
        # the kept releases, whatever this staging tree last saw.
        try:
            rclone.pull_roots(published, remote, game)
        except release_push.PushError as error:
            fail(str(error))
    patch = os.path.join(published, f"{game}_patch")
    signing = plan_signing(args, published, patch)
    with tempfile.TemporaryDirectory() as scratch:
        # Everything is made beside the published folders first (on their file system, so it
        # moves in by renames): a publish that fails on the way leaves the host as it was.
        stage_root = scratch if args.dry_run else published
        if not args.dry_run:
            os.makedirs(published, exist_ok=True)
        release = Publish(args, stage_root, published, game)
        release.stage(source, plain, archives, document)
        if signing is not None:
            release.sign(signing, source, plain, archives)
        if args.dry_run:
            release.report_plan()
            return
        release.put_in_place()
    report(args, game, plain, archives, published, signing)
    if rclone is not None:
        try:
            rclone.push(args.host_root, remote, game)
        except release_push.PushError as error:
            fail(f"{error}\nthe remote still offers the previous release whole; publish again "
                 f"with --push to finish")
        print(f"pushed to {args.push}")


if __name__ == "__main__":
    main()
