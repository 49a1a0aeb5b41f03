"""How long caches may keep each published file: the Cache-Control header the push sets on upload
and the test host sends, by path.

- An object never changes under its name (see release_objects.py): a year, immutable.
- The roots (launcher.manifest, game.manifest) and launcher.gli, which old launchers read first,
  change with every release: a cache must ask the host each time (no-cache), so a player meets a
  new release as soon as it is whole. So does the record of kept releases.
- Everything else is the layout that unkeyed launchers and keyed launchers already in players'
  hands read by fixed names: a minute, so a mixed release (a cabinet newer or older than the
  gvi.dat that named it) does not outlive a publish by much. Nothing makes it cache-safe.
"""
import re

OBJECT = "public, max-age=31536000, immutable"
ROOT = "no-cache"
LAYOUT = "public, max-age=60"

OBJECT_PATH = re.compile(r"(^|/)[^/]+_objects/[0-9a-f]{2}/[0-9a-f]{64}$")
ROOT_NAMES = ("launcher.manifest", "game.manifest", "launcher.gli", "releases.txt")


def cache_control(path):
    """The Cache-Control value for a published file, by its "/"-separated path."""
    if OBJECT_PATH.search(path):
        return OBJECT
    if path.rsplit("/", 1)[-1] in ROOT_NAMES:
        return ROOT
    return LAYOUT


# The same rules as nginx locations, for a host that serves the tree itself (a regular
# expression with braces must be quoted there).
NGINX_OBJECT_LOCATION = r'~ "_objects/[0-9a-f]{2}/[0-9a-f]{64}$"'
NGINX_ROOT_LOCATION = r"~ /(launcher\.manifest|game\.manifest|launcher\.gli|releases\.txt)$"
