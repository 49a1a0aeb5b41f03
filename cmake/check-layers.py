#!/usr/bin/env python3
"""Holds the product to its layers: every dependency points down, and the folders show them.

    check-layers.py BUILD/layers.txt SOURCE_DIR

layers.txt is written by cmake/VexLayers.cmake: the layers, lowest first, and every target with
its layer, its direct links and its sources. The product's folders are src/<layer> (a layer of one
library) or src/<layer>/<library> (a layer of several), each holding one target with its sources
and its tests/ folder. The check fails when
  - a target of the product has no layer,
  - a target does not lie in a folder of its layer, or shares its folder with another target,
  - a layer folder is one library and holds library folders too,
  - a file of the product lies in another folder than the target it belongs to,
  - a target links a target of a higher layer, or the links go round in a circle,
  - a file of the product belongs to no target,
  - a file includes a header of a higher layer, or of a target its own target does not link,
  - a file of the core includes <windows.h> outside a Windows platform file (*_win32.cpp and
    *_win32.h).
Test programs and their helpers are not part of any layer: they may use what they test.
"""

import re
import sys
from pathlib import Path

PRODUCT_ROOT = "src"
PRODUCT_FOLDERS = (PRODUCT_ROOT,)
CHECKED_SUFFIXES = (".cpp", ".h", ".rc")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
WINDOWS_INCLUDE = re.compile(r"^\s*#\s*include\s*<windows\.h>", re.MULTILINE | re.IGNORECASE)
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:([^>]+)>$")


class Target:
    def __init__(self, name, layer, folder, links, sources):
        self.name = name
        self.layer = layer
        self.folder = Path(folder)
        self.links = links
        self.sources = sources


def read_report(path):
    layers, targets = [], {}
    for line in Path(path).read_text().splitlines():
        fields = line.split("\t")
        if fields[0] == "layers":
            layers = fields[1].split(";")
        elif fields[0] == "target":
            name, layer, _type, folder, links, sources = fields[1:7]
            targets[name] = Target(name, None if layer == "-" else layer, folder,
                                   [l for l in links.split(";") if l],
                                   [s for s in sources.split(";") if s])
    return layers, targets


def relative_to(path, root):
    try:
        return path.resolve().relative_to(root)
    except ValueError:
        return None


def is_product_path(relative):
    text = relative.as_posix()
    in_product = any(text == f or text.startswith(f + "/") for f in PRODUCT_FOLDERS)
    return in_product and "tests" not in relative.parts


def linked_target(link, targets):
    """The target a link entry names, or None for a system library or generator expression."""
    match = LINK_ONLY.match(link)
    if match:
        link = match.group(1)
    return targets.get(link)


def check_links(layered, targets, rank, problems):
    for target in layered.values():
        for link in target.links:
            other = linked_target(link, targets)
            if other is None:
                continue
            if other.layer is None:
                problems.append(f"{target.name} ({target.layer}) links {other.name}, which has no layer")
            elif rank[other.layer] > rank[target.layer]:
                problems.append(f"{target.name} ({target.layer}) links {other.name}, "
                                f"a target of the higher layer {other.layer}")
    # A circle within one layer is a circle all the same.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for link in layered[name].links:
            other = linked_target(link, targets)
            if other is None or other.name not in layered:
                continue
            if state.get(other.name) == "open":
                circle = path[path.index(other.name):] + [other.name]
                problems.append("the links go round in a circle: " + " -> ".join(circle))
            elif other.name not in state:
                visit(other.name, path + [other.name])
        state[name] = "done"

    for name in layered:
        if name not in state:
            visit(name, [name])


def check_folders(layered, root, problems):
    """Each target in its own folder, src/<layer> or src/<layer>/<library>; a layer folder is one
    library or a set of library folders, never both."""
    by_folder = {}
    for target in layered.values():
        folder = relative_to(target.folder, root)
        parts = folder.parts if folder is not None else ()
        if len(parts) not in (2, 3) or parts[0] != PRODUCT_ROOT or parts[1] != target.layer:
            problems.append(f"{target.name} ({target.layer}) lies in {folder}, not in "
                            f"{PRODUCT_ROOT}/{target.layer} or a library folder below it")
            continue
        earlier = by_folder.get(folder)
        if earlier is not None:
            problems.append(f"{folder} holds two targets, {earlier.name} and {target.name}: one "
                            f"library per folder")
        by_folder[folder] = target
    for folder, target in by_folder.items():
        if len(folder.parts) == 2 and any(f.parent == folder for f in by_folder):
            problems.append(f"{folder} is the library {target.name} and holds library folders "
                            f"too: a layer folder is one or the other")
    return by_folder


def library_folder(path):
    """The folder of the library a product file belongs to: its own, or its parent's for a file in
    a subfolder of resources (a program's bitmaps)."""
    parts = path.parts
    return Path(*parts[:3]) if len(parts) > 3 else path.parent


def link_closure(name, targets):
    seen, todo = set(), [name]
    while todo:
        for link in targets[todo.pop()].links:
            other = linked_target(link, targets)
            if other is not None and other.name not in seen:
                seen.add(other.name)
                todo.append(other.name)
    return seen


def find_owners(layered, root, problems):
    owners = {}
    for target in layered.values():
        for source in target.sources:
            if source.startswith("$<"):
                continue
            path = relative_to(target.folder / source, root)
            if path is None:
                continue  # generated in the build folder
            earlier = owners.get(path)
            if earlier is not None and earlier.layer != target.layer:
                problems.append(f"{path} belongs to {earlier.name} ({earlier.layer}) and to "
                                f"{target.name} ({target.layer})")
            owners[path] = target
    return owners


def owner_of(path, owners):
    """A header without a target of its own goes with its .cpp; the other OS's platform file goes
    with its Windows twin (the product build compiles only that one)."""
    if path in owners:
        return owners[path]
    if path.suffix == ".h":
        return owners.get(path.with_suffix(".cpp"))
    if path.stem.endswith("_posix"):
        return owners.get(path.with_name(path.stem[: -len("_posix")] + "_win32.cpp"))
    return None


def check_files(layered, targets, rank, root, problems, by_folder):
    owners = find_owners(layered, root, problems)
    closures = {name: link_closure(name, targets) for name in layered}
    files = sorted(p.relative_to(root) for folder in PRODUCT_FOLDERS
                   for p in (root / folder).rglob("*") if p.suffix in CHECKED_SUFFIXES)
    files = [f for f in files if is_product_path(f)]
    for path in files:
        target = owner_of(path, owners)
        if target is None:
            problems.append(f"{path} belongs to no target: list it in the sources of one")
            continue
        folder = library_folder(path)
        if relative_to(target.folder, root) != folder:
            home = by_folder.get(folder)
            where = f"the folder of {home.name}" if home else "a folder without a library"
            problems.append(f"{path} belongs to {target.name} of {relative_to(target.folder, root)}"
                            f" but lies in {where}: move it to its library's folder")
        text = (root / path).read_text(errors="replace")
        if target.layer == "core" and WINDOWS_INCLUDE.search(text) and not path.stem.endswith("_win32"):
            problems.append(f"{path} ({target.name}, core) includes <windows.h>; only a platform "
                            f"file (*_win32.cpp, *_win32.h) of the core may")
        for include in QUOTED_INCLUDE.findall(text):
            found = next((c for c in (root / include, root / path.parent / include) if c.is_file()),
                         None)
            if found is None:
                continue
            header = relative_to(found, root)
            if not is_product_path(header):
                if "tests" in header.parts:
                    problems.append(f"{path} ({target.name}) includes the test file {header}")
                continue
            other = owner_of(header, owners)
            if other is None or other is target:
                continue  # a header without a target is reported above
            if rank[other.layer] > rank[target.layer]:
                problems.append(f"{path} ({target.name}, {target.layer}) includes {header} of "
                                f"{other.name}, a target of the higher layer {other.layer}")
            elif other.name not in closures[target.name]:
                problems.append(f"{path} ({target.name}) includes {header} of {other.name}, "
                                f"which {target.name} does not link")
    return len(files)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    layers, targets = read_report(sys.argv[1])
    root = Path(sys.argv[2]).resolve()
    rank = {layer: index for index, layer in enumerate(layers)}
    problems = []

    layered = {}
    for target in targets.values():
        folder = relative_to(target.folder, root)
        if target.layer is not None and target.layer not in rank:
            problems.append(f"{target.name}: unknown layer {target.layer}")
        elif target.layer is not None:
            layered[target.name] = target
        elif folder is not None and is_product_path(folder):
            problems.append(f"{target.name} ({folder}) has no layer: add it to cmake/VexLayers.cmake")

    check_links(layered, targets, rank, problems)
    by_folder = check_folders(layered, root, problems)
    checked = check_files(layered, targets, rank, root, problems, by_folder)
    for problem in problems:
        print("layering: " + problem)
    if problems:
        print(f"layering: FAILED, {len(problems)} problem(s)")
        return 1
    print(f"layering: {len(layered)} targets in folders of their own and {checked} files, every "
          f"dependency points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
