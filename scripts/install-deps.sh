#!/usr/bin/env bash
# Installs every Debian package Corvanta needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libcurl4-openssl-dev libssl-dev libx11-dev
  libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3
  libsdl2-dev espeak-ng sox
  libcups2-dev cups cups-client cups-filters libcairo2-dev libpango1.0-dev poppler-utils
  xvfb xauth x11-utils xdotool imagemagick
  fonts-wqy-zenhei fonts-noto-color-emoji
  clang-14 libclang-rt-14-dev llvm-14
)

# Another apt run (an unattended upgrade, a second session) holds the dpkg lock:
# wait for it instead of failing.
apt_wait() {
  $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt_wait update -q
apt_wait install -y -q --no-install-recommends "${missing[@]}"
