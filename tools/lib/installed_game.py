"""What a game folder must hold once the launcher has installed or updated a published version,
and how it differs, told in lines a reader can act on ("data/readme.txt: 40 bytes, 52 expected").
Used by the end-to-end tests of cut, cancelled and failed runs.

The expected folder is the published source (see tools/publish_game.py): every file outside
"game" is a plain file; game\\A\\... lies below the top directory A of game\\A.rez; files lying
directly in "game" are at the top of game\\game_file.rez. Archives are compared by content, read
with the project's own vexrez; plain files and gvi.dat byte for byte.
"""
import os
import subprocess
import tempfile

# The launcher's own files: they live beside the game and must survive every run, whole.
LAUNCHER_FILES = ("vexlaunch.exe", "launcher.gli", "lcmsg.gli", "launcher.log", "RazuRa.vte")
ARCHIVE_FOLDER = "game"
LOOSE_ARCHIVE = "game_file.rez"
# Past this many, missing plain files are told in one line (an empty folder misses hundreds).
MISSING_NAMED = 8
# The installed release's manifest, put beside gvi.dat by a keyed launcher.
GAME_MANIFEST = "game.manifest"
# differences(manifest=...): the game.manifest published beside the version document is expected.
PUBLISHED = "published"


def files_below(folder, fold_case=False):
    """{relative path: bytes} of every file below `folder` (paths in lower case with
    `fold_case`)."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            with open(path, "rb") as f:
                found[relative.lower() if fold_case else relative] = f.read()
    return found


def archive_contents(vexrez, archive):
    """{path in lower case: bytes} of a rez archive, extracted by vexrez; None with the tool's
    words when it cannot be read."""
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([vexrez, "X", archive, folder], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        if result.returncode != 0:
            return None, result.stdout.decode("utf-8", "replace").strip()
        return files_below(folder, fold_case=True), ""


def expected_game(source):
    """(plain files {relative path: bytes}, archives {relative path: {inner path: bytes}}) of the
    published source folder `source`."""
    plain, archives = {}, {}
    for name, data in files_below(source).items():
        parts = name.split(os.sep)
        if parts[0] != ARCHIVE_FOLDER or len(parts) == 1:
            plain[name] = data
            continue
        archive = parts[1] + ".rez" if len(parts) > 2 else LOOSE_ARCHIVE
        inner = os.sep.join(parts[1:]).lower()
        archives.setdefault(os.path.join(ARCHIVE_FOLDER, archive), {})[inner] = data
    return plain, archives


def _size_words(found, expected):
    return f"{len(found)} bytes, {len(expected)} expected" if len(found) != len(expected) \
        else f"{len(found)} bytes, contents differ"


def differences(game, source, document, vexrez, also_allowed=(), manifest=PUBLISHED):
    """Every way in which the folder `game` is not exactly the published version made from
    `source` with the version document `document` (a path): missing, changed and stray files,
    archives whose contents differ. The launcher's own files and `also_allowed` are not stray.

    A keyed launcher installs the release's game.manifest too: by default it must be the one
    published beside `document` when there is one; `manifest` may name another file, or be None
    where no game.manifest may be installed (an unkeyed launcher fetches none)."""
    problems = []
    installed = files_below(game)
    plain, archives = expected_game(source)
    with open(document, "rb") as f:
        plain["gvi.dat"] = f.read()
    if manifest == PUBLISHED:
        manifest = os.path.join(os.path.dirname(document), GAME_MANIFEST)
        manifest = manifest if os.path.isfile(manifest) else None
    if manifest is not None:
        with open(manifest, "rb") as f:
            plain[GAME_MANIFEST] = f.read()
    missing = sorted(name for name in plain if name not in installed)
    if len(missing) > MISSING_NAMED:
        problems.append(f"{len(missing)} plain files missing: {', '.join(missing[:MISSING_NAMED])}"
                        f", ...")
    else:
        problems += [f"{name}: missing" for name in missing]
    for name, data in sorted(plain.items()):
        if name not in installed:
            continue
        if installed[name] != data:
            problems.append(f"{name}: {_size_words(installed[name], data)}")
    for name, contents in sorted(archives.items()):
        path = os.path.join(game, name)
        if name not in installed:
            problems.append(f"{name}: archive missing")
            continue
        found, words = archive_contents(vexrez, path)
        if found is None:
            problems.append(f"{name}: archive unreadable ({words})")
            continue
        lost = sorted(set(contents) - set(found))
        if len(lost) > MISSING_NAMED:
            problems.append(f"{name}: {len(lost)} files missing in the archive: "
                            f"{', '.join(lost[:MISSING_NAMED])}, ...")
            contents = {inner: data for inner, data in contents.items() if inner in found}
        for inner in sorted(set(found) | set(contents)):
            if inner not in found:
                problems.append(f"{name}: {inner} missing in the archive")
            elif inner not in contents:
                problems.append(f"{name}: {inner} in the archive but not published")
            elif found[inner] != contents[inner]:
                problems.append(f"{name}: {inner}: {_size_words(found[inner], contents[inner])}")
    allowed = set(plain) | set(archives) | set(LAUNCHER_FILES) | set(also_allowed)
    for name in sorted(set(installed) - allowed):
        problems.append(f"{name}: stray file ({len(installed[name])} bytes)")
    return problems


def folder_changes(before, after, ignored=("launcher.log",)):
    """How the folder contents `after` ({relative path: bytes}, from files_below) differ from
    `before`, but for the files `ignored` (the launcher writes its log at every run)."""
    problems = []
    for name in sorted((set(before) | set(after)) - set(ignored)):
        if name not in after:
            problems.append(f"{name}: removed")
        elif name not in before:
            problems.append(f"{name}: new ({len(after[name])} bytes)")
        elif len(before[name]) != len(after[name]):
            problems.append(f"{name}: {len(after[name])} bytes, {len(before[name])} before")
        elif before[name] != after[name]:
            problems.append(f"{name}: {len(after[name])} bytes, contents changed")
    return problems


def launcher_file_problems(game, expected):
    """What is wrong with the launcher's own files in `game`: each name of LAUNCHER_FILES must be
    there, and whole where `expected` ({name: bytes}) gives its contents."""
    problems = []
    for name in LAUNCHER_FILES:
        path = os.path.join(game, name)
        if not os.path.isfile(path):
            problems.append(f"{name}: missing")
            continue
        if name in expected:
            with open(path, "rb") as f:
                data = f.read()
            if data != expected[name]:
                problems.append(f"{name}: {_size_words(data, expected[name])}")
    return problems
