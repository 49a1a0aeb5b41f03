"""make_big_update_game.py BIG: the update benchmark's game of one 1 GiB archive, before packing.

Writes, below BIG:
  source/Big/...      10,000 members of about 105 KiB of random bytes (every tenth in a ui
                      subfolder), which the bench packs into pristine/game/Big.rez
  pristine/gvi.dat    the installed game's gvi.dat
  latest.dat          the published one: member 4321 (10 KiB) has a stamp one higher
  new/game/Big/...    that member's new bytes
  changed.txt         its path below the game folder
  sums.txt            every member's SHA-256 in the new version and its path in lower case
The bench keeps what this makes between runs and makes it again when this file changes.
"""
import argparse
import hashlib
import os
import random

from make_update_game import write

MEMBERS, CHANGED_INDEX = 10000, 4321


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("big")
    big = parser.parse_args().big
    random.seed(19)
    installed = ["[GAME_VERSION]", "COUNT=1", "CURR=1000", "[GAME_INFO]", "COUNT=2",
                 "FULLUPDATE=1", "EXECUTABLE=Vantorel.exe",
                 "[FILES]", "COUNT=2", "1=.\\Vantorel.exe.cab|5|0",
                 "2=.\\data\\config.ini.cab|5|0",
                 "[REZ_Big]", f"COUNT={MEMBERS + 1}", "0=Big"]
    latest = installed[:]
    latest[2] = "CURR=1001"
    sums = []
    for n in range(MEMBERS):
        relative = f"Big/ui/f{n:05d}.dat" if n % 10 == 0 else f"Big/f{n:05d}.dat"
        # 1 GiB over 10,000 members: about 105 KiB each, give or take 8 KiB; the changed one
        # 10 KiB.
        size = 10240 if n == CHANGED_INDEX else (1 << 30) // MEMBERS + random.randrange(-8192, 8192)
        data = os.urandom(size)
        write(os.path.join(big, "source", relative), data)
        listed = ".\\game\\" + relative.replace("/", "\\") + ".cab"
        installed.append(f"{n + 1}={listed}|{100 + n}|{size}")
        if n == CHANGED_INDEX:
            data = os.urandom(size)
            write(os.path.join(big, "new", "game", relative), data)
            write(os.path.join(big, "changed.txt"), f"game/{relative}\n".encode())
        latest.append(f"{n + 1}={listed}|{100 + n + (n == CHANGED_INDEX)}|{size}")
        sums.append(f"{hashlib.sha256(data).hexdigest()} {relative.lower()}\n")
    write(os.path.join(big, "pristine", "gvi.dat"), ("\n".join(installed) + "\n").encode())
    write(os.path.join(big, "latest.dat"), ("\n".join(latest) + "\n").encode())
    write(os.path.join(big, "sums.txt"), "".join(sums).encode())


if __name__ == "__main__":
    main()
