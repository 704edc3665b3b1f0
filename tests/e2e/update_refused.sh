#!/usr/bin/env bash
# A package signed with a key other than the one the build trusts: Lundrel downloads it, says in its
# message box that the signature is not valid and nothing was changed, and starts the installed
# Corvanta 4.1 again, which offers the update anew. The folder is as it was, byte for byte.
source "$(dirname "$0")/e2e_lib.sh"

trap end_program_folder_processes EXIT

mkdir -p "$work/package"
"$CORVANTA_PATCH_FILE_VERSION" "$program" "$work/package/Corvanta" 4.2.0.0
offer_signed_update --package-signature other-key
before=$(cd "$work/program" && find . -type f -print0 | sort -z | xargs -0 sha256sum)

start_corvanta
offer=$(wait_for_window "程序更新")
sleep 0.3
xdotool windowfocus --sync "$offer" key Return

refusal=$(wait_for_window "更新进度")
sleep 0.3
screenshot update_refused.png
xdotool windowfocus --sync "$refusal" key Return

# The installed Corvanta is back, still 4.1, and offers the update again.
wait_for_window "程序更新" >/dev/null
screenshot update_offered_again.png
after=$(cd "$work/program" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
# Only Lundrel's copy of itself is new (a running program cannot remove its own file).
diff <(echo "$before") <(echo "$after" | grep -v ' \./temp\.dat$')
echo "the package signed with another key was refused and nothing changed"
