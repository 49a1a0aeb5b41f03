"""The objects a keyed launcher fetches, and the record of the releases whose objects the host keeps.

Caches in front of the host (a CDN's edges, a proxy) keep a file for as long as they like, so a
file whose bytes change under one path can reach a player from an older release. Every file a
signed manifest lists for download is therefore also published under a name taken from its
content, which never changes and can be cached for ever:

    <PATH1>/<game>_objects/<first two hex digits>/<sha256, 64 lowercase hex digits>

Only the two manifests (the roots) change in place. Same name means same bytes, so an object
that is there is never written again, and a file brought back to an older content reuses it.

A launcher may hold a root that a cache kept from an earlier release, so the host keeps the
objects of the last N releases (--keep N). Which objects those are is written beside them, so a
publish from another machine or a fresh build tree knows it too:

    <PATH1>/<game>_objects/releases.txt     oldest release first
        # comment lines
        release <sequence>
        <sha256> <size> <name as the manifest writes it>     one line per object it names

An object that no kept release names is removed only after the new roots are in place.
"""
import os
import re
import shutil
from typing import NamedTuple

RECORD = "releases.txt"
RECORD_HEADER = (b"# Releases whose objects this folder keeps, oldest first; written by "
                 b"tools/publish_game.py (--keep N keeps the last N)\n")
OBJECT_NAME = re.compile(r"^[0-9a-f]{64}$")
DOWNLOAD_LINE = re.compile(rb"^download ([0-9a-f]{64}) ([0-9]+) (.+)$")


class RecordError(Exception):
    pass


class Entry(NamedTuple):
    digest: str
    size: int
    name: bytes


class Release(NamedTuple):
    sequence: int
    entries: tuple  # of Entry, in the manifests' order

    def digests(self):
        return {entry.digest for entry in self.entries}


def objects_folder(published, game):
    return os.path.join(published, f"{game}_objects")


def object_path(folder, digest):
    return os.path.join(folder, digest[:2], digest)


def object_relative(game, digest):
    """The object's path below <PATH1>, "/"-separated."""
    return f"{game}_objects/{digest[:2]}/{digest}"


def downloads_of(manifest):
    """The Entries of a manifest's download lines (bytes), in its order."""
    entries = []
    for line in manifest.split(b"\n"):
        match = DOWNLOAD_LINE.match(line)
        if match:
            entries.append(Entry(match[1].decode(), int(match[2]), match[3]))
    return entries


def manifest_sequence(manifest):
    for line in manifest.split(b"\n")[:4]:
        if line.startswith(b"sequence ") and line[9:].isdigit():
            return int(line[9:])
    return None


def release_of_roots(paths):
    """The release that the manifests at `paths` (any of which may be missing) make together, or
    None when there is none: what players are offered before this publish replaces it."""
    entries, sequence = [], None
    for path in paths:
        try:
            with open(path, "rb") as f:
                manifest = f.read()
        except FileNotFoundError:
            continue
        entries += downloads_of(manifest)
        sequence = manifest_sequence(manifest) if sequence is None else sequence
    if sequence is None:
        return None
    return Release(sequence, tuple(entries))


def read_record(folder):
    """The kept releases, oldest first ([] when the host has no record yet)."""
    try:
        with open(os.path.join(folder, RECORD), "rb") as f:
            lines = f.read().split(b"\n")
    except FileNotFoundError:
        return []
    releases = []
    for number, line in enumerate(lines, 1):
        if not line or line.startswith(b"#"):
            continue
        if line.startswith(b"release "):
            if not line[8:].isdigit():
                raise RecordError(f"{RECORD} line {number}: no sequence number")
            releases.append(Release(int(line[8:]), ()))
            continue
        digest, _, rest = line.partition(b" ")
        size, _, name = rest.partition(b" ")
        if not releases or not OBJECT_NAME.match(digest.decode("latin-1")) \
                or not size.isdigit() or not name:
            raise RecordError(f"{RECORD} line {number} is no object line: mend or remove the "
                              f"record before publishing")
        last = releases[-1]
        releases[-1] = Release(last.sequence,
                               last.entries + (Entry(digest.decode(), int(size), name),))
    return releases


def record_bytes(releases):
    out = [RECORD_HEADER]
    for release in releases:
        out.append(f"release {release.sequence}\n".encode())
        out += [f"{e.digest} {e.size} ".encode() + e.name + b"\n" for e in release.entries]
    return b"".join(out)


def kept_releases(recorded, current, new, keep):
    """The last `keep` releases once `new` is published. `current` (the roots the host offers
    now) counts even when the record lacks it: a publish cut after the roots, or one made by a
    publisher that kept no record, still leaves players holding it."""
    releases = list(recorded)
    if current is not None and (not releases or releases[-1] != current):
        releases.append(current)
    releases.append(new)
    return releases[-keep:]


def present_files(folder):
    """Every file below the objects folder but the record, as paths relative to it."""
    found = []
    for prefix in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        sub = os.path.join(folder, prefix)
        if not os.path.isdir(sub):
            if prefix != RECORD:
                found.append(prefix)
            continue
        found += [f"{prefix}/{name}" for name in sorted(os.listdir(sub))]
    return found


def unkept_files(folder, releases):
    """The files of the objects folder that no release of `releases` names (leftovers of a cut
    write included)."""
    wanted = {f"{d[:2]}/{d}" for release in releases for d in release.digests()}
    return [name for name in present_files(folder) if name not in wanted]


def missing_objects(folder, release):
    """The entries of `release` whose object the folder does not have yet, once each."""
    seen, missing = set(), []
    for entry in release.entries:
        if entry.digest not in seen and not os.path.exists(object_path(folder, entry.digest)):
            missing.append(entry)
        seen.add(entry.digest)
    return missing


def write_object(folder, digest, source):
    """Copies `source` to the object `digest`, to disk first and then linked under its name, so
    the name never shows a part of the file, and an object already there stays untouched."""
    target = object_path(folder, digest)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    fresh = target + ".new"
    with open(source, "rb") as src, open(fresh, "wb") as dst:
        shutil.copyfileobj(src, dst, 1 << 20)
        dst.flush()
        os.fsync(dst.fileno())
    try:
        os.link(fresh, target)
    except FileExistsError:
        pass
    os.remove(fresh)


def write_record(folder, releases):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, RECORD)
    with open(path + ".new", "wb") as f:
        f.write(record_bytes(releases))
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".new", path)


def remove_files(folder, names):
    """Removes the files `names` of the objects folder, then the prefix folders left empty."""
    for name in names:
        os.remove(os.path.join(folder, *name.split("/")))
    for prefix in {name.split("/")[0] for name in names if "/" in name}:
        sub = os.path.join(folder, prefix)
        if not os.listdir(sub):
            os.rmdir(sub)
