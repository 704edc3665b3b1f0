#!/bin/sh
# Runs one test command in a home of its own: tests that run side by side (and the builds of other
# checkouts on the same machine) share no per-user file, such as the private temporary folder and
# its stripe picture, the data-protection key, the single-instance locks or temporary files.
set -eu
home=$(mktemp -d /tmp/corvanta-home-XXXXXX)
trap 'rm -rf "$home"' EXIT
trap 'exit 1' INT TERM
mkdir -m 700 "$home/run" "$home/config" "$home/cache" "$home/tmp"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
       XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp"
status=0
"$@" || status=$?
exit "$status"
