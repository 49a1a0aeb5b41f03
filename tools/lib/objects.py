"""The content-addressed objects of a published release, written from its signed manifests.

A keyed launcher fetches every file of a release but the two manifests (the roots) from an
object named by its SHA-256, below the folder that holds launcher.manifest:

  <PATH1>/launcher.manifest
  <PATH1>/<game>_patch/game.manifest
  <PATH1>/<game>_objects/<first two hex digits>/<64 lowercase hex digits>

write_objects reads the signed manifests of a published host tree and copies each download they
list from where the layout keeps it (launcher.gli and launcher.cab beside launcher.manifest,
full.cab in <game>_full/, gvi.dat and the update cabinets in <game>_patch/) to its object path.
An object is never written over: its name says what it holds, and a launcher or a cache may be
reading it. A file whose bytes are not what the manifest says is not copied (the layout changed
under the manifest: an object by that name would be a lie). Each object is written beside its
name and moved into place, so a reader never sees half of one.
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import release_objects  # noqa: E402

LAUNCHER_MANIFEST = "launcher.manifest"
GAME_MANIFEST = "game.manifest"


def manifest_downloads(path):
    """(sha256 hex, size, name) for each "download" line of the manifest at `path`; none when
    there is no such file."""
    if not os.path.isfile(path):
        return []
    with open(path, "rb") as f:
        return [tuple(entry) for entry in release_objects.downloads_of(f.read())]


def object_path(folder, game_name, sha256):
    """Where the object of that hash lies below `folder`, the host's PATH1 folder."""
    return release_objects.object_path(
        release_objects.objects_folder(folder, game_name), sha256)


def name_parts(name):
    """The folders and file of a manifest name (bytes in the players' code page 932, "\\"-
    separated), each character whole: the second byte of a double-byte character may be the
    byte of "\\"."""
    parts, part, at = [], bytearray(), 0
    while at < len(name):
        byte = name[at]
        if (0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC) and at + 1 < len(name):
            part += name[at:at + 2]
            at += 2
            continue
        if byte == 0x5C:
            parts.append(bytes(part))
            part = bytearray()
        else:
            part.append(byte)
        at += 1
    parts.append(bytes(part))
    return parts


def layout_path(folder, game_name, kind, name):
    """Where the layout keeps the download `name` (bytes, "\\"-separated) of a manifest."""
    parts = name_parts(name)
    if kind == "launcher":
        return os.path.join(os.fsencode(folder), *parts)
    if name == b"full.cab":
        return os.path.join(os.fsencode(folder), os.fsencode(f"{game_name}_full"), b"full.cab")
    return os.path.join(os.fsencode(folder), os.fsencode(f"{game_name}_patch"), *parts)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def publish_folders(host_root, game_name):
    """Every folder below `host_root` (itself included) that holds a release's manifest (of the
    game `game_name`, or of any game for "")."""
    for folder, folders, files in os.walk(host_root):
        folders[:] = [name for name in folders if not name.endswith("_objects")]
        games = [game_name] if game_name else game_names(folder)
        if LAUNCHER_MANIFEST in files or any(
                os.path.isfile(os.path.join(folder, f"{game}_patch", GAME_MANIFEST))
                for game in games):
            yield folder


def write_objects(host_root, game_name):
    """Writes the objects of the releases published below `host_root` for the game whose
    CDN_GAME_NAME is `game_name`. Returns the object paths written (those already there are
    left as they are)."""
    written = []
    for folder in list(publish_folders(host_root, game_name)):
        roots = [("launcher", os.path.join(folder, LAUNCHER_MANIFEST)),
                 ("game", os.path.join(folder, f"{game_name}_patch", GAME_MANIFEST))]
        for kind, manifest in roots:
            for sha256, size, name in manifest_downloads(manifest):
                source = layout_path(folder, game_name, kind, name)
                target = object_path(folder, game_name, sha256)
                if os.path.exists(target) or not os.path.isfile(source):
                    continue
                if os.path.getsize(source) != size or sha256_of(source) != sha256:
                    continue
                release_objects.write_object(
                    release_objects.objects_folder(folder, game_name), sha256, source)
                written.append(target)
    return written


def object_of(folder, game_name, relative):
    """The object path a keyed launcher fetches for the layout's file `relative` ("/"-separated
    below `folder`, the host's PATH1 folder), from what the manifests there say; None when no
    manifest lists it."""
    name = relative.replace("/", "\\").encode()
    patch = f"{game_name}_patch\\".encode()
    full = f"{game_name}_full\\".encode()
    roots = [("launcher", os.path.join(folder, LAUNCHER_MANIFEST), name)]
    if name.startswith(patch):
        roots.append(("game", os.path.join(folder, f"{game_name}_patch", GAME_MANIFEST),
                      name[len(patch):]))
    elif name.startswith(full):
        roots.append(("game", os.path.join(folder, f"{game_name}_patch", GAME_MANIFEST),
                      name[len(full):]))
    for _, manifest, listed in roots:
        for sha256, _, download in manifest_downloads(manifest):
            if download == listed:
                return object_path(folder, game_name, sha256)
    return None


def game_names(folder):
    """The games published in `folder` (a PATH1 folder): those with a <game>_patch folder."""
    try:
        entries = os.listdir(folder)
    except OSError:
        return []
    return [entry[:-len("_patch")] for entry in entries
            if entry.endswith("_patch") and os.path.isdir(os.path.join(folder, entry))]


def object_request(host_root, request_path):
    """The request path of the object a keyed launcher asks for in place of the layout's
    `request_path` ("/vantorel/patch/vt_full/full.cab" below `host_root`); None when no manifest
    lists that file."""
    parts = request_path.strip("/").split("/")
    for depth in range(len(parts) - 1, -1, -1):
        folder = os.path.join(host_root, *parts[:depth])
        for game in game_names(folder):
            found = object_of(folder, game, "/".join(parts[depth:]))
            if found is not None:
                return "/" + os.path.relpath(found, host_root).replace(os.sep, "/")
    return None


def layout_requests(host_root):
    """{object request path: the layout's request path of the file it holds} for every download
    that the manifests below `host_root` list ("/vantorel/patch/vt_objects/ab/ab.." ->
    "/vantorel/patch/vt_patch/gvi.dat")."""
    names = {}
    for folder in publish_folders(host_root, ""):
        for game in game_names(folder):
            roots = [("launcher", os.path.join(folder, LAUNCHER_MANIFEST)),
                     ("game", os.path.join(folder, f"{game}_patch", GAME_MANIFEST))]
            for kind, manifest in roots:
                for sha256, _, name in manifest_downloads(manifest):
                    layout = layout_path(folder, game, kind, name)
                    target = object_path(folder, game, sha256)
                    names.setdefault(
                        "/" + os.path.relpath(target, host_root).replace(os.sep, "/"),
                        "/" + os.fsdecode(os.path.relpath(layout, os.fsencode(host_root)))
                        .replace(os.sep, "/"))
    return names


if __name__ == "__main__":
    import sys
    if len(sys.argv) != 3:
        sys.exit("usage: objects.py HOST_ROOT GAME_NAME   (writes the objects of the releases "
                 "published below HOST_ROOT)")
    for written in write_objects(sys.argv[1], sys.argv[2]):
        print(written)
