#!/usr/bin/env bash
# The Debian package of this build, made the way scripts/package.sh makes a release's: its contents
# and control fields, lintian, and its life on a scratch root (dpkg --root, never this machine's own
# system): installed, started from its menu entry (the first start makes the user's folder and
# shows the login window against the simulated peers), upgraded by a newer package that brings its
# files to the user's copy and keeps the shop's book byte for byte, and removed, which leaves the
# user's folder.
#
# package_check.sh SOURCE_DIR BUILD_DIR VERSION SANDBOX PATCH_FILE_VERSION ARTIFACTS
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3 patch_version=$5
# The real-window tests' steps: the sandbox, windows by title, screenshots, clean-up.
set -- "$build_dir/program/Corvanta" "$4" "$6"
source "$source_dir/tests/e2e/e2e_lib.sh"

fail() {
  echo "FAILED: $*"
  exit 1
}
step() { echo "== $* ($SECONDS s)"; }

# --- The package ---------------------------------------------------------------------------------
step "making the package"
stage=$work/stage
cmake --install "$build_dir" --prefix "$stage/usr" --strip >/dev/null
deb=$("$source_dir/packaging/build_deb.sh" "$stage" "$work/packages")
echo "package: $deb ($(stat -c %s "$deb") bytes)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvanta ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the build's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# What the programs link and what they open at first use; each a package this machine has installed.
for needed in libwxgtk3.2 libcurl4 libsqlite3-0 libcups2 libsdl2-2.0-0 libqrencode4 libgsf-1-114; do
  grep -q "\\b$needed" <<<"$depends" || fail "Depends lacks $needed"
done
tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//; s/|.*//' | while read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "Depends names $package, which this machine (where the programs run) does not have"
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/corvanta ./usr/lib/corvanta/program/Corvanta ./usr/lib/corvanta/program/Lundrel \
  ./usr/lib/corvanta/program/pictures/login_background.png ./usr/lib/corvanta/program/sound/feman/元.wav \
  ./usr/lib/corvanta/program/notice.html ./usr/lib/corvanta/program/qr_code.bmp \
  ./usr/lib/corvanta/program/ldb/ ./usr/lib/corvanta/program/logs/wx/ ./usr/lib/corvanta/program/redpacklogs/ \
  ./usr/share/applications/corvanta.desktop ./usr/share/icons/hicolor/48x48/apps/corvanta.png \
  ./usr/share/doc/corvanta/copyright; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
# Nothing a shop's copy writes may come with the package, or an upgrade could bring it over theirs.
if grep -E 'xx\.mdb|\.ini$|journal|/logs/.+[^/]$' <<<"$contents"; then fail "the package carries a shop's file"; fi
if grep -v '^[-d][rwx-]* root/root ' <<<"$contents"; then fail "a file not owned by root"; fi
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/corvanta$' <<<"$contents" || fail "the launcher is not 0755"
pictures=$(find "$source_dir/forms/pictures" -name '*.png' | wc -l)
[ "$(grep -c '/program/pictures/.*\.png$' <<<"$contents")" = "$pictures" ] || fail "not every picture is packaged"
desktop-file-validate "$stage/usr/share/applications/corvanta.desktop" || fail "the menu entry is not valid"

step "lintian"
lintian --tag-display-limit 0 --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

# --- A scratch root with its own package database --------------------------------------------------
step "installing into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# Its database knows none of the libraries, which this machine has (checked above).
in_root() { dpkg --root="$root" --force-depends --force-script-chrootless "$@" >"$work/dpkg.out" 2>&1 ||
  { cat "$work/dpkg.out"; fail "dpkg $*"; }; }
in_root -i "$deb"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' corvanta)" = "$version" ] ||
  fail "the scratch root does not list corvanta $version"

# The simulated peers, and the development build's addresses pointed at them.
start_sandbox

# A shop's user, whose home has a space in its name.
export HOME="$work/shop user"
unset XDG_DATA_HOME
mkdir -p "$HOME"
folder=$HOME/.local/share/corvanta

# Starts the program as the menu does: the entry's command, found on the root's PATH.
start_from_menu() {
  local command
  command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/corvanta.desktop")
  PATH="$root/usr/bin:$PATH" $command >>"$work/corvanta.out" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}
stop_program() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
}

step "first start"
start_from_menu
wait_for_window "Corvanta收银 V4.1" >/dev/null
sleep 1 # let the marquee move and the window paint
screenshot package_first_start.png
[ "$(readlink "/proc/$program_pid/exe")" = "$folder/Corvanta" ] || fail "the program does not run from $folder"
stop_program
diff -r "$root/usr/lib/corvanta/program" "$folder" >/dev/null || fail "the user's copy differs from the package"

# --- A newer package ----------------------------------------------------------------------------
step "a newer package"
# The shop's book, options, exports and logs.
sqlite3 "$folder/ldb/xx.mdb" "CREATE TABLE local_bill(x); INSERT INTO local_bill VALUES ('一笔')"
printf '[程序配置]\r\n本地账单=1\r\n' >"$folder/config_p.ini"
printf 'export' >"$folder/logs/wx/20240315.xls"
kept=(ldb/xx.mdb config_p.ini logs/wx/20240315.xls)
before=$(cd "$folder" && sha256sum "${kept[@]}")

newer=${version%.*}.$((${version##*.} + 1))
stage2=$work/stage2
cp -a "$stage" "$stage2"
"$patch_version" "$stage/usr/lib/corvanta/program/Corvanta" "$stage2/usr/lib/corvanta/program/Corvanta" "$newer"
printf '<html><body>%s</body></html>\n' "$newer" >"$stage2/usr/lib/corvanta/program/notice.html"
cp "$stage2/usr/lib/corvanta/program/sound/feman/元.wav" "$stage2/usr/lib/corvanta/program/sound/feman/新 片段.wav"
deb2=$("$source_dir/packaging/build_deb.sh" "$stage2" "$work/packages")
[ "$(dpkg-deb -f "$deb2" Version)" = "$newer" ] || fail "the newer package is not version $newer"
in_root -i "$deb2"

start_from_menu
wait_for_window "Corvanta收银 V4.1" >/dev/null
sleep 1
screenshot package_after_upgrade.png
stop_program
[ "$(cd "$folder" && sha256sum "${kept[@]}")" = "$before" ] || fail "the upgrade changed the shop's files"
[ "$(sqlite3 "$folder/ldb/xx.mdb" 'SELECT x FROM local_bill')" = 一笔 ] || fail "the book lost its row"
for changed in Corvanta notice.html "sound/feman/新 片段.wav"; do
  cmp -s "$root/usr/lib/corvanta/program/$changed" "$folder/$changed" || fail "the upgrade did not bring $changed"
done

# --- Removal --------------------------------------------------------------------------------------
step "removing the package"
in_root --purge corvanta
if [ -e "$root/usr/lib/corvanta" ] || [ -e "$root/usr/bin/corvanta" ]; then fail "the package's files remain"; fi
[ "$(cd "$folder" && sha256sum "${kept[@]}")" = "$before" ] || fail "the removal touched the shop's files"
[ -x "$folder/Corvanta" ] || fail "the removal touched the user's copy"
step "package checked"
