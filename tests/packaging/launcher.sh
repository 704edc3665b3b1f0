#!/usr/bin/env bash
# The launcher of the installed program, over a small installed tree whose "Corvanta" is a script
# that notes where and with what it ran: where each user's program folder is made, two first starts
# at once, a first copy cut short, and which versions of a package bring their files to a user's
# copy and what they never touch.
set -euo pipefail
launcher=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports and counts a failure
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# A stand-in main program carrying version marker $1: it notes its folder and arguments in "ran"
# there.
fake_program() {
  printf '#!/bin/sh\n# \001CorvantaFileVersion:%s\002\n' "$1"
  # shellcheck disable=SC2016
  printf 'printf "%%s\\n" "$(cd "$(dirname "$0")" && pwd)" "$@" >"$(dirname "$0")/ran"\n'
}

# An installed tree at $1 holding package version $2.
install_tree() {
  local root=$1 program=$1/usr/lib/corvanta/program
  mkdir -p "$root/usr/bin" "$program/pictures" "$program/sound/feman" "$program/ldb" "$program/logs/wx"
  cp "$launcher" "$root/usr/bin/corvanta"
  fake_program "$2" >"$program/Corvanta"
  chmod 755 "$program/Corvanta"
  printf 'updater %s\n' "$2" >"$program/Lundrel"
  printf 'picture %s\n' "$2" >"$program/pictures/login background.png"
  printf 'piece\n' >"$program/sound/feman/元.wav"
  printf '<p>%s</p>\n' "$2" >"$program/notice.html"
}

# --- Where the folder is made, and what the program is started with -----------------------------
install_tree "$work/root" 4.1.0.0
home="$work/shop home"
mkdir -p "$home"
(cd "$work" && HOME=$home XDG_DATA_HOME=relative/data "$work/root/usr/bin/corvanta" --first "two words")
folder="$home/.local/share/corvanta"
check "a relative XDG_DATA_HOME is ignored: the copy is made under ~/.local/share" test -f "$folder/ran"
check "no folder is made for the relative XDG_DATA_HOME" test ! -e "$work/relative"
check "the copy ran from its own folder, with the arguments as given" \
  test "$(cat "$folder/ran")" = "$folder"$'\n--first\ntwo words'
check "the copy holds every file of the package" \
  diff -r --exclude=ran "$work/root/usr/lib/corvanta/program" "$folder"
check "the user's folder is the user's alone" test "$(stat -c %a "$folder")" = 700

data="$work/data home"
env -u HOME XDG_DATA_HOME="$data" "$work/root/usr/bin/corvanta"
check "an absolute XDG_DATA_HOME holds the folder, with HOME unset" test -f "$data/corvanta/ran"

# --- Two first starts at once make one whole folder and both run ---------------------------------
data=$work/together
starts=()
for _ in 1 2 3 4; do
  XDG_DATA_HOME=$data "$work/root/usr/bin/corvanta" &
  starts+=($!)
done
started=0
for start in "${starts[@]}"; do wait "$start" && started=$((started + 1)); done
check "four first starts at once all start the program" test "$started" = 4
check "four first starts at once leave one whole copy" \
  diff -r --exclude=ran "$work/root/usr/lib/corvanta/program" "$data/corvanta"
check "and nothing half-made beside it" \
  test "$(cd "$data" && find . -maxdepth 1 -name '.corvanta-new.*' | wc -l)" = 0

# --- A first copy cut short is never taken for the folder ------------------------------------------
data=$work/cut
mkdir -p "$data/.corvanta-new.AbCdEf/pictures"
printf 'half' >"$data/.corvanta-new.AbCdEf/Corvanta"
XDG_DATA_HOME=$data "$work/root/usr/bin/corvanta"
check "the next start makes the copy anew and clears what the cut left" \
  test -f "$data/corvanta/ran" -a ! -e "$data/.corvanta-new.AbCdEf"

# --- A newer package brings its files; an older or equal one does not ---------------------------
# Each row: the copy's version, the package's version, whether the package's files come in, and
# what else the copy holds.
rows=(
  "4.1.0.0 4.2.0.0 brought plain"
  "4.1.0.0 4.1.0.10 brought plain"
  "4.2.0.0 4.2.0.0 kept plain"
  "4.3.0.0 4.2.0.0 kept plain"
  "none 4.2.0.0 brought plain"
  "4.1.0.0 4.2.0.0 kept update-cut-short"
)
for row in "${rows[@]}"; do
  read -r copy_version package_version expected state <<<"$row"
  case_dir=$work/upgrade-$copy_version-$package_version-$state
  install_tree "$case_dir/old" 4.1.0.0
  data=$case_dir/data
  XDG_DATA_HOME=$data "$case_dir/old/usr/bin/corvanta"
  folder=$data/corvanta
  # The copy as a shop has used it: its book, options, exports and logs, a file of its own, and
  # the version Lundrel may have brought it to.
  if [ "$copy_version" = none ]; then rm "$folder/Corvanta"; else fake_program "$copy_version" >"$folder/Corvanta"; fi
  head -c 4096 /dev/urandom >"$folder/ldb/xx.mdb"
  printf '[程序配置]\r\n本地账单=1\r\n' >"$folder/config_p.ini"
  printf '[The user]\r\nusername=x\r\n' >"$folder/Config.ini"
  printf 'export' >"$folder/logs/wx/20240315.xls"
  printf 'shop picture' >"$folder/pictures/shop.png"
  [ "$state" = plain ] || printf 'journal' >"$folder/.update-journal"
  rm "$folder/ran"
  before=$(cd "$folder" && find . -type f ! -name ran -print0 | sort -z | xargs -0 sha256sum)

  install_tree "$case_dir/new" "$package_version"
  printf 'new piece\n' >"$case_dir/new/usr/lib/corvanta/program/sound/feman/new piece.wav"
  mkdir -p "$case_dir/new/usr/lib/corvanta/program/redpacklogs"
  XDG_DATA_HOME=$data "$case_dir/new/usr/bin/corvanta"
  new_program=$case_dir/new/usr/lib/corvanta/program
  what="copy $copy_version, package $package_version ($state)"

  check "$what: the program ran" test -f "$folder/ran"
  for own in ldb/xx.mdb config_p.ini Config.ini logs/wx/20240315.xls pictures/shop.png; do
    check "$what: $own is kept byte for byte" \
      test "$(cd "$folder" && sha256sum "$own")" = "$(grep -F "  ./$own" <<<"$before" | sed 's|  \./|  |')"
  done
  if [ "$expected" = brought ]; then
    check "$what: the package's files are brought, new ones included" \
      diff -r --exclude=ran --exclude=ldb --exclude='*.ini' --exclude=logs --exclude=shop.png \
      "$new_program" "$folder"
  else
    check "$what: nothing of the copy changed" \
      test "$(cd "$folder" && find . -type f ! -name ran -print0 | sort -z | xargs -0 sha256sum)" = "$before"
    check "$what: the new piece stays out" test ! -e "$folder/sound/feman/new piece.wav"
  fi
  check "$what: no staging is left behind" \
    test "$(cd "$data" && find . -maxdepth 1 -name '.corvanta-new.*' | wc -l)" = 0
done

# --- A copy that fails leaves nothing to be used; an update that fails replaces nothing -----------
# A file of the package the user cannot read makes the copy fail. Root reads every file, so as root
# the launcher runs as nobody here, in a tree that nobody may enter.
as_user=()
failing=$(mktemp -d /tmp/corvanta-launcher-XXXXXX)
trap 'rm -rf "$work" "$failing"' EXIT
chmod 755 "$failing"
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
install_tree "$failing/root" 4.1.0.0
data=$failing/data
mkdir "$data"
[ "${#as_user[@]}" = 0 ] || chown 65534:65534 "$data"
unreadable=$failing/root/usr/lib/corvanta/program/pictures/login\ background.png
chmod 000 "$unreadable"
if env XDG_DATA_HOME="$data" "${as_user[@]}" "$failing/root/usr/bin/corvanta" 2>"$failing/err"; then
  check "a first copy that fails stops the start" false
else
  check "a first copy that fails stops the start, says so, and leaves no folder" \
    test ! -e "$data/corvanta" -a "$(find "$data" -maxdepth 1 -name '.corvanta-new.*' | wc -l)" = 0
  check "with a message naming the folder" grep -q "could not copy the program to $data/corvanta" "$failing/err"
fi
chmod 644 "$unreadable"
env XDG_DATA_HOME="$data" "${as_user[@]}" "$failing/root/usr/bin/corvanta"
check "the next start makes the whole copy" \
  diff -r --exclude=ran "$failing/root/usr/lib/corvanta/program" "$data/corvanta"

install_tree "$failing/newer" 4.2.0.0
before=$(cd "$data/corvanta" && find . -type f ! -name ran -print0 | sort -z | xargs -0 sha256sum)
# The last file the update copies before the main program, after every other one.
chmod 000 "$failing/newer/usr/lib/corvanta/program/sound/feman/元.wav"
rm "$data/corvanta/ran"
env XDG_DATA_HOME="$data" "${as_user[@]}" "$failing/newer/usr/bin/corvanta" 2>"$failing/err"
check "an update that fails still starts the copy" test -f "$data/corvanta/ran"
check "and replaces none of its files" \
  test "$(cd "$data/corvanta" && find . -type f ! -name ran -print0 | sort -z | xargs -0 sha256sum)" = "$before"
check "and says which version stays" grep -q "could not bring version 4.2.0.0 .*; starting version 4.1.0.0" "$failing/err"

# --- Something in the folder's place is reported, not replaced -------------------------------------
data=$work/blocked
mkdir -p "$data"
printf 'not a folder' >"$data/corvanta"
if XDG_DATA_HOME=$data "$work/root/usr/bin/corvanta" 2>"$work/blocked.err"; then
  check "a file in the folder's place stops the start" false
else
  check "a file in the folder's place stops the start, and is kept" \
    test "$(cat "$data/corvanta")" = "not a folder"
  check "with a message naming it" grep -q "$data/corvanta is in the way" "$work/blocked.err"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all launcher checks passed"
