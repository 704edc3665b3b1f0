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
  libsqlite3-dev sqlite3 libpng-dev libgsf-1-dev python3-xlrd python3-xlwt libminizip-dev zlib1g-dev unzip curl
  libsdl2-dev espeak-ng sox
  libcups2-dev cups cups-client cups-filters libcairo2-dev libpango1.0-dev poppler-utils
  xvfb xauth x11-utils xdotool xclip imagemagick libxtst-dev libxi-dev libxdamage-dev
  fonts-wqy-zenhei fonts-noto-color-emoji
  clang-14 libclang-rt-14-dev llvm-14 clang-format-14
  libqrencode-dev qrencode zbar-tools php-cli
  valgrind
  libpq-dev postgresql
  locales
  dpkg-dev lintian desktop-file-utils  # the Debian package (scripts/package.sh) and its checks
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

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_wait update -q
  apt_wait install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale that writes numbers with a decimal comma, for the test that number text keeps its point.
comma_locale="de_DE.UTF-8 UTF-8"
if ! locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
  if grep -q "^# *$comma_locale\$" /etc/locale.gen; then
    $SUDO sed -i "s/^# *$comma_locale\$/$comma_locale/" /etc/locale.gen
  elif ! grep -q "^$comma_locale\$" /etc/locale.gen; then
    echo "$comma_locale" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
