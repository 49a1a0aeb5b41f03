"""make_update_game.py WORK: the game of the update benchmark (bench/update_bench.sh) and its
next version, before packing.

Writes, below WORK:
  source/DataNN/...  the installed files: 40 folders of 500 small files (0.25 to 12 KiB, text or
                     random bytes, every fifth in a ui subfolder), which the bench packs into the
                     archives DataNN.rez
  new/game/...       the 10 changed files of the published version, one in each of 10 archives
  installed.dat      the installed game's gvi.dat
  latest.dat         the published one: the 10 changed files' stamps one higher
  changed.txt        the changed files' paths below the game folder, one a line
The documents and the text files are the same on every run; the random bytes are not.
"""
import argparse
import os
import random

ARCHIVES, PER_ARCHIVE = 40, 500
WORDS = [b"vantorel", b"lobby", b"0.25", b"texture", b"sound", b"=", b"\r\n", b"item", b"npc"]
EXTENSIONS = ["dat", "tga", "wav", "txt", "lua"]
SIZES = [512, 1024, 2048, 3072, 4096, 6144, 8192, 12288]
# (archive, index in it) of each changed file.
CHANGED = {(k * 4, 37 + k * 41) for k in range(10)}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("work")
    work = parser.parse_args().work
    random.seed(8)
    packed = os.urandom(1 << 20)
    text = b" ".join(random.choice(WORDS) for _ in range(200000))

    def content(size):
        source = text if random.random() < 0.5 else packed
        at = random.randrange(len(source) - size)
        return source[at:at + size]

    installed = ["[GAME_VERSION]", "COUNT=1", "CURR=1000", "[GAME_INFO]", "COUNT=2",
                 "FULLUPDATE=1", "EXECUTABLE=Vantorel.exe",
                 "[FILES]", "COUNT=2", "1=.\\Vantorel.exe.cab|5|0",
                 "2=.\\data\\config.ini.cab|5|0"]
    latest = installed[:]
    latest[2] = "CURR=1001"
    changed_paths = []
    for a in range(ARCHIVES):
        name = f"Data{a:02d}"
        section_installed = [f"[REZ_{name}]", f"COUNT={PER_ARCHIVE + 1}", f"0={name}"]
        section_latest = section_installed[:]
        for j in range(PER_ARCHIVE):
            n = a * PER_ARCHIVE + j
            folder = f"{name}/ui" if j % 5 == 0 else name
            relative = f"{folder}/f{n:05d}.{EXTENSIONS[n % len(EXTENSIONS)]}"
            size = random.choice(SIZES) - random.randrange(256)
            write(os.path.join(work, "source", relative), content(size))
            listed = ".\\game\\" + relative.replace("/", "\\") + ".cab"
            section_installed.append(f"{j + 1}={listed}|{100 + n}|{size}")
            stamp = 100 + n
            if (a, j) in CHANGED:
                stamp += 1
                write(os.path.join(work, "new", "game", relative), content(size))
                changed_paths.append("game/" + relative)
            section_latest.append(f"{j + 1}={listed}|{stamp}|{size}")
        installed += section_installed
        latest += section_latest
    write(os.path.join(work, "installed.dat"), ("\n".join(installed) + "\n").encode())
    write(os.path.join(work, "latest.dat"), ("\n".join(latest) + "\n").encode())
    write(os.path.join(work, "changed.txt"), ("\n".join(changed_paths) + "\n").encode())


if __name__ == "__main__":
    main()
