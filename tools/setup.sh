#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Quick when everything is there already.
set -euo pipefail

packages=(
  cmake ninja-build file python3 curl iproute2 util-linux
  g++ clang libclang-rt-14-dev googletest
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb xauth xdotool imagemagick
  gcab cabextract nginx-light hyperfine time locales fonts-ipafont-gothic openssl rclone
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  # Debian's services (nginx) must not start on install: the tests run their own servers.
  $sudo env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine maps Japanese file names through the host's locale: tests that run with the Japanese code
# page need ja_JP.UTF-8 to exist, not only to be named.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
