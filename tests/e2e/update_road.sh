#!/usr/bin/env bash
# Corvanta 4.1 is told of a forced update to 4.2; Lundrel (the real program beside it) reruns from
# its copy, shows the slow package's download, checks its signature with the key it was given,
# installs it, says "更新完成" and starts the new Corvanta, whose login window carries V4.2. The
# package's Corvanta is this build's with its version marker saying 4.2.0.0
# ($CORVANTA_PATCH_FILE_VERSION writes and checks it).
source "$(dirname "$0")/e2e_lib.sh"

trap end_program_folder_processes EXIT

mkdir -p "$work/package"
"$CORVANTA_PATCH_FILE_VERSION" "$program" "$work/package/Corvanta" 4.2.0.0
offer_signed_update --package-mode slow

start_corvanta
offer=$(wait_for_window "程序更新")
sleep 0.5
screenshot update_offer.png
xdotool windowfocus --sync "$offer" key Return

# The window of the copy ("temp.dat -g") while the package arrives.
downloading=""
for _ in $(seq 300); do
  for id in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
    case "$(window_title "$id")" in 正在下载更新文件*) downloading=$id ;; esac
  done
  [ -n "$downloading" ] && break
  sleep 0.1
done
[ -n "$downloading" ] || { echo "Lundrel's download window did not appear"; exit 1; }
sleep 0.5
screenshot update_downloading.png
# The window is the copy's: the file itself may already be gone (removed once installed).
readlink "/proc/$(xdotool getwindowpid "$downloading")/exe" | grep -q "^$work/program/temp.dat" ||
  { echo "the download window is not Lundrel's copy"; exit 1; }

wait_for_window "更新完成" >/dev/null
done_box=$(wait_for_window "更新进度")
sleep 0.3
screenshot update_done.png
xdotool windowfocus --sync "$done_box" key Return

wait_for_window "Corvanta收银 V4.2" >/dev/null
sleep 1
screenshot update_new_login_window.png
cmp "$work/package/Corvanta" "$work/program/Corvanta"
[ "$(stat -c %a "$work/program/Corvanta")" = 755 ]
[ ! -e "$work/program/temp.dat" ] && [ ! -e "$work/program/temp.temp" ]
if ls -d "$work"/program/.update-* 2>/dev/null; then echo "staging or record left"; exit 1; fi
echo "updated to 4.2 and started"
