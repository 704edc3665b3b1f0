#!/usr/bin/env bash
# Power lost in the middle of an update: Lundrel's copy is ended by the development build's fault
# hook right after the install's record is written, before any file took its place. The next start
# of Corvanta (the old program, still 4.1 on the disk) finishes the install before it reads its own
# version: its login window carries V4.2, the folder holds the package's files, and nothing of the
# install is left.
source "$(dirname "$0")/e2e_lib.sh"

trap end_program_folder_processes EXIT

mkdir -p "$work/package"
"$CORVANTA_PATCH_FILE_VERSION" "$program" "$work/package/Corvanta" 4.2.0.0
printf '<p>4.2</p>\n' >"$work/package/notice.html"
offer_signed_update

# The record's draft, the record in place: the cut comes before the first rename.
export CORVANTA_INSTALL_EXIT_AT_STEP=2
start_corvanta
offer=$(wait_for_window "程序更新")
sleep 0.3
xdotool windowfocus --sync "$offer" key Return

record=$work/program/.update-journal
wait_until 60 test -e "$record" || { echo "the install never wrote its record"; exit 1; }
# The copy that installed has ended: no process runs "temp.dat" any more.
wait_until 30 bash -c "! pgrep -f '^$work/program/temp.dat' >/dev/null" ||
  { echo "Lundrel's copy did not end at the fault"; exit 1; }
if cmp -s "$work/package/Corvanta" "$work/program/Corvanta"; then
  echo "Corvanta was replaced before the cut"; exit 1
fi

unset CORVANTA_INSTALL_EXIT_AT_STEP
start_corvanta
wait_for_window "Corvanta收银 V4.2" >/dev/null
sleep 1
screenshot update_finished_by_corvanta.png
cmp "$work/package/Corvanta" "$work/program/Corvanta"
cmp "$work/package/notice.html" "$work/program/notice.html"
[ "$(stat -c %a "$work/program/Corvanta")" = 755 ]
if ls -d "$work"/program/.update-* 2>/dev/null; then echo "staging or record left"; exit 1; fi
echo "the update cut short was finished by Corvanta's start"
