#!/usr/bin/env bash
# With 运行限制=0 a second Corvanta is refused with the system message and ends; the first goes on.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n运行限制=0\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
start_sandbox
start_corvanta
first=$last_pid
wait_for_window "Corvanta收银 V4.1" >/dev/null

start_corvanta
second=$last_pid
box=$(wait_for_window "友情提醒:")
sleep 0.5
screenshot second_instance.png
xdotool windowfocus --sync "$box" key --clearmodifiers Return
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$second" 2>/dev/null; then echo "second instance still running"; exit 1; fi
wait "$second" && status=0 || status=$?
[ "$status" -eq 0 ] || { echo "second instance exit code $status"; exit 1; }
kill -0 "$first"
echo "second instance refused, first still running"
