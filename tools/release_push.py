#!/usr/bin/env python3
"""Uploads a published host tree to any remote rclone speaks (S3, GCS, Azure Blob, B2, SFTP,
WebDAV, ...) so that players reading the remote meanwhile always find a whole release.

    release_push.py HOST_ROOT REMOTE --launcher-gli FILE [--rclone PATH]

tools/publish_game.py --push REMOTE runs the same after publishing to HOST_ROOT (then a staging
tree), having first brought the remote's roots and record of kept releases into it.

The order is the publisher's: the objects, then the layout by fixed names (the cabinets, full.cab,
gvi.dat, launcher.cab), then the roots (game.manifest, launcher.manifest, launcher.gli), then the
record of kept releases, and only then the removals. A push cut anywhere leaves the roots of the
previous release naming objects that are all there, and the next push finishes the job.

rclone writes a file in place on some remotes, so a cut upload would leave part of a file under
its real name: every file goes up under a temporary name and is then moved into place with
rclone moveto. A file that is already there is skipped only when its size and a hash both sides
know match; on a remote that keeps no hash (WebDAV) every file goes up again. The Cache-Control
header of tools/cache_rules.py is set on each upload, for remotes that keep it.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cache_rules  # noqa: E402
import release_objects  # noqa: E402

TEMPORARY = ".vexpush"
# rclone's exit codes for a missing folder or file.
NOT_FOUND = (3, 4)
# The hashes this side can compute, by rclone's names.
LOCAL_HASHES = {"md5": hashlib.md5, "sha1": hashlib.sha1, "sha256": hashlib.sha256,
                "sha512": hashlib.sha512}


class PushError(Exception):
    pass


def document_cabinets(document):
    """The cabinets ("/"-separated, below the patch folder) that a gvi.dat (bytes) names."""
    cabinets, section = set(), ""
    for line in document.split(b"\r\n"):
        if line.startswith(b"["):
            section = line.strip().strip(b"[]")
            continue
        key, _, value = line.partition(b"=")
        if (section == b"FILES" or section.startswith(b"REZ_")) and key.strip().isdigit():
            name = value.split(b"|", 1)[0][2:].replace(b"\\", b"/")
            cabinets.add(os.fsdecode(name))
    return cabinets


def local_hash(path, kind):
    digest = LOCAL_HASHES[kind]()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def root_files(game):
    """The roots below <PATH1>, in the order they go up, and the record after them."""
    return [f"{game}_patch/game.manifest", "launcher.manifest", "launcher.gli",
            f"{game}_objects/{release_objects.RECORD}"]


def upload_order(local, game):
    """Every file of the published folder `local` that goes up, "/"-separated, in order."""
    def files_below(folder):
        top = os.path.join(local, folder)
        found = []
        for base, subfolders, files in os.walk(top):
            subfolders.sort()
            found += sorted(os.path.relpath(os.path.join(base, name), local).replace(os.sep, "/")
                            for name in files if not name.endswith(".new"))
        return found

    roots = root_files(game)
    objects = [f for f in files_below(f"{game}_objects") if f not in roots]
    cabinets = [f for f in files_below(f"{game}_patch")
                if f not in roots and f != f"{game}_patch/gvi.dat"]
    layout = cabinets + [f"{game}_full/full.cab", f"{game}_patch/gvi.dat", "launcher.cab"]
    present = [f for f in layout + roots if os.path.isfile(os.path.join(local, f))]
    return objects + present


class Rclone:
    """The rclone program and the remote that stands for the host's document root."""

    def __init__(self, program, remote):
        self.program = program
        self.remote = remote

    def at(self, relative):
        separator = "" if self.remote.endswith((":", "/")) else "/"
        return self.remote + separator + relative

    def run(self, *arguments, missing_ok=False):
        command = [self.program, "--retries", "1", "-q"] + \
            list(arguments)
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode == 0 or (missing_ok and result.returncode in NOT_FOUND):
            return result
        raise PushError(f"{' '.join(command)} failed ({result.returncode}):\n"
                        f"{result.stderr.decode(errors='replace')}")

    def listing(self, path1):
        """{path below <PATH1>: (size, {hash name: value})} of the remote, or {} before the
        first push."""
        result = self.run("lsjson", "-R", "--files-only", "--hash", self.at(path1),
                          missing_ok=True)
        if result.returncode != 0:
            return {}
        return {item["Path"]: (item["Size"], item.get("Hashes") or {})
                for item in json.loads(result.stdout)}

    def pull_roots(self, published, path1, game):
        """Brings the remote's roots, gvi.dat and record of kept releases into the staging tree
        `published`, so that a publish from a fresh tree continues the remote's sequence and
        keeps the objects it kept (and a launcher.cab it lacks)."""
        remote = self.listing(path1)
        wanted = root_files(game) + [f"{game}_patch/gvi.dat"]
        if not os.path.isfile(os.path.join(published, "launcher.cab")):
            wanted.append("launcher.cab")
        for relative in wanted:
            if relative in remote:
                target = os.path.join(published, *relative.split("/"))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                self.run("copyto", self.at(f"{path1}/{relative}"), target)

    def matches(self, path, remote_entry):
        size, hashes = remote_entry
        if size != os.path.getsize(path):
            return False
        common = [kind for kind in hashes if kind in LOCAL_HASHES and hashes[kind]]
        return bool(common) and all(local_hash(path, k) == hashes[k].lower() for k in common)

    def put(self, path, target, relative):
        """Uploads `path` to the remote path `target` under a temporary name, then moves it in."""
        temporary = target + TEMPORARY
        self.run("copyto", "--no-check-dest", "--header-upload",
                 f"Cache-Control: {cache_rules.cache_control(relative)}", path, temporary)
        # On a remote without time stamps rclone takes files of one size as the same and would
        # drop the upload instead of moving it in.
        self.run("moveto", "--ignore-times", temporary, target)

    def push(self, host_root, path1, game):
        local = os.path.join(host_root, *path1.split("/"))
        remote = self.listing(path1)
        previous = set()
        if f"{game}_patch/gvi.dat" in remote:
            document = self.run("cat", self.at(f"{path1}/{game}_patch/gvi.dat")).stdout
            previous = {f"{game}_patch/{name}" for name in document_cabinets(document)}
        uploads = upload_order(local, game)
        for relative in uploads:
            path = os.path.join(local, *relative.split("/"))
            if relative in remote and self.matches(path, remote[relative]):
                continue
            self.put(path, self.at(f"{path1}/{relative}"), relative)
        # Listed again: an upload takes the place of a cut one's leftover under the same name.
        remote = self.listing(path1)
        for relative in removals(local, game, remote, set(uploads), previous):
            self.run("deletefile", self.at(f"{path1}/{relative}"), missing_ok=True)


def removals(local, game, remote, uploaded, previous):
    """What the remote loses once the new roots are up: leftovers of cut uploads, objects no
    kept release names (by the record just pushed) and cabinets that neither the new gvi.dat
    nor the one it replaced names, as the publisher removes them from its own tree."""
    gone = [f for f in remote if f.endswith(TEMPORARY)]
    objects = release_objects.objects_folder(local, game)
    if os.path.isfile(os.path.join(objects, release_objects.RECORD)):
        kept = {d for release in release_objects.read_record(objects) for d in release.digests()}
        gone += [f for f in remote if f.startswith(f"{game}_objects/")
                 and not f.endswith(TEMPORARY) and f not in uploaded
                 and f.rsplit("/", 1)[-1] not in kept]
    gone += [f for f in remote if f.startswith(f"{game}_patch/") and not f.endswith(TEMPORARY)
             and f not in uploaded and f not in previous]
    return sorted(gone)


def main(argv):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import publish_game
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("host_root")
    parser.add_argument("remote")
    parser.add_argument("--launcher-gli", required=True,
                        help="the launcher.gli published, for CDN_GAME_NAME and PATH1")
    parser.add_argument("--rclone", default="rclone")
    options = parser.parse_args(argv)
    game, path1 = publish_game.read_launcher_config(options.launcher_gli)
    try:
        Rclone(options.rclone, options.remote).push(options.host_root, path1, game)
    except PushError as error:
        sys.exit(f"release_push.py: {error}\nthe remote still offers the previous release whole; "
                 f"push again to finish")
    print(f"pushed to {options.remote}")


if __name__ == "__main__":
    main(sys.argv[1:])
