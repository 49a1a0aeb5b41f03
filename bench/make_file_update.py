"""make_file_update.py WORK FILES: an update of many small plain files, for the download benchmark.

Writes, below WORK:
  new/<path>       the FILES new files (data/sNN/fNNNNN.dat, 100 to a folder), 4 to 64 KiB of
                   random bytes each: a cabinet of one compresses to about its own size, as
                   packed game data does
  installed.dat    the installed game's gvi.dat: its program and every file in FILES
  latest.dat       the published one: the same list, every file's stamp one higher
  changed.txt      the new files' paths, one a line, in the documents' order
The same arguments always give the same files.
"""
import argparse
import os
import random

SEED = 20
PER_FOLDER = 100
SMALLEST, LARGEST = 4 * 1024, 64 * 1024


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def document(version, entries):
    lines = ["[GAME_VERSION]", "COUNT=1", f"CURR={version}", "[GAME_INFO]", "COUNT=2",
             "FULLUPDATE=1", "EXECUTABLE=Vantorel.exe", "[FILES]", f"COUNT={len(entries)}"]
    lines += [f"{n}={entry}" for n, entry in enumerate(entries, 1)]
    return ("\n".join(lines) + "\n").encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work")
    parser.add_argument("files", type=int)
    args = parser.parse_args()
    generator = random.Random(SEED)
    program = ".\\Vantorel.exe.cab|5|0"
    installed, latest, paths = [program], [program], []
    for n in range(args.files):
        path = f"data/s{n // PER_FOLDER:02d}/f{n:05d}.dat"
        size = generator.randint(SMALLEST, LARGEST)
        write(os.path.join(args.work, "new", path), generator.randbytes(size))
        listed = ".\\" + path.replace("/", "\\") + ".cab"
        installed.append(f"{listed}|{100 + n}|{size}")
        latest.append(f"{listed}|{101 + n}|{size}")
        paths.append(path)
    write(os.path.join(args.work, "installed.dat"), document(1000, installed))
    write(os.path.join(args.work, "latest.dat"), document(1001, latest))
    write(os.path.join(args.work, "changed.txt"), ("\n".join(paths) + "\n").encode())


if __name__ == "__main__":
    main()
