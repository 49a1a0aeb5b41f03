"""make_tree.py ROOT FILES MIB [--compressible]: the game-like tree the rez and cabinet benchmarks
pack. Five large files hold two fifths of the MIB mebibytes, the other files are small to
middling, spread over a handful of subfolders. The bytes are incompressible, as packed game data
is; with --compressible every other file is text and tables instead, so that a compressing
format (a cabinet's MSZIP) has work to do. The same arguments always give the same tree.
"""
import argparse
import os
import random

FOLDERS = ["", "game", "game/ui", "game/sound", "maps", "maps/town", "textures"]
CHUNK = 8 * 1024 * 1024


def sizes_of(files, total, generator):
    large = min(5, files)
    sizes = [total * 2 // 5 // large] * large
    weights = [generator.random() for _ in range(files - large)]
    scale = (total - sum(sizes)) / sum(weights) if weights else 0
    return sizes + [int(w * scale) for w in weights]


def text_chunk(generator):
    words = [b"vantorel", b"lobby", b"0.25", b"texture", b"sound", b"=", b"\r\n", b"item"]
    return b" ".join(generator.choice(words) for _ in range(2 * 1024 * 1024))[:CHUNK]


def write(path, size, chunk):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            out.write(chunk[: min(left, len(chunk))])
            left -= len(chunk)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root")
    parser.add_argument("files", type=int)
    parser.add_argument("mib", type=int)
    parser.add_argument("--compressible", action="store_true")
    options = parser.parse_args()
    generator = random.Random(7)
    sizes = sizes_of(options.files, options.mib * 1024 * 1024, generator)
    packed = generator.randbytes(CHUNK)
    text = text_chunk(generator) if options.compressible else packed
    for i, size in enumerate(sizes):
        folder = os.path.join(options.root, FOLDERS[i % len(FOLDERS)])
        os.makedirs(folder, exist_ok=True)
        name = f"file{i:05d}.{'dtx' if i % 3 else 'dat'}"
        write(os.path.join(folder, name), size, text if i % 2 else packed)


if __name__ == "__main__":
    main()
