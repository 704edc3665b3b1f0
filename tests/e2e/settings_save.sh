#!/usr/bin/env bash
# The settings page in real windows: option toggles clicked (the male voice greyed while the voice
# is off), 保存设置 writing config_p.ini, and, with config_p.ini made read-only, the message that the
# save failed while the file stays byte for byte.
source "$(dirname "$0")/e2e_lib.sh"

options=$work/program/config_p.ini
printf '[程序配置]\r\n打印票头=老王便利店\r\n允许报数=1\r\n男声报数=1\r\n允许手工=0\r\n推送副屏=0\r\n运行限制=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$options"

# The value of key $1 in config_p.ini, as UTF-8.
option() {
  iconv -f CP936 -t UTF-8 "$options" | tr -d '\r' | sed -n "s/^$1=//p"
}

# Clicks the switch of option row $1 (0 the hot keys ... 8 the local bill): the page starts at
# (11, 122) of the window, the switches at x 776, rows 28 pixels apart from y 12, 46 x 24 each.
click_switch() {
  xdotool mousemove --window "$cashier" $((11 + 776 + 23)) $((122 + 12 + 28 * $1 + 12)) click 1
  sleep 0.3
}

# Clicks 保存设置 and waits for the message box; prints its id.
save() {
  xdotool mousemove --window "$cashier" $((11 + 622 + 100)) $((122 + 270 + 16)) click 1
  wait_for_window "提示"
}

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
xdotool mousemove --window "$cashier" $((623 + 56)) 78 click 1  # the settings page
sleep 0.6
screenshot settings_loaded.png

click_switch 4  # 允许手工: on
click_switch 3  # 推送副屏: on
click_switch 7  # 允许运行多个实例: on
click_switch 5  # 开启语音报金额数: off, the male voice off and greyed
screenshot settings_voice_off.png
click_switch 5  # the voice on again, the male voice stays off
# The copies box (77, 44 on the page) takes digits only: the sign typed before the 3 stays out.
xdotool mousemove --window "$cashier" $((11 + 77 + 12)) $((122 + 44 + 12)) click 1
sleep 0.2
xdotool type --delay 80 -- '-3'
sleep 0.3
screenshot settings_toggled.png

box=$(save)
sleep 0.3
screenshot settings_saved.png
xdotool windowfocus --sync "$box" key Return
sleep 0.3

failed=0
expect_option() {
  local value
  value=$(option "$1")
  if [ "$value" != "$2" ]; then
    echo "config_p.ini: $1=$value, expected $2"
    failed=1
  fi
}
expect_option 允许手工 1
expect_option 推送副屏 1
expect_option 运行限制 1
expect_option 允许报数 1
expect_option 男声报数 0
expect_option 打印票头 老王便利店
expect_option 打印份数 3
expect_option 用快捷键 0
[ "$failed" = 0 ] || { iconv -f CP936 -t UTF-8 "$options"; exit 1; }
echo "saved: $(iconv -f CP936 -t UTF-8 "$options" | tr -d '\r' | tr '\n' ' ')"

# Read-only: the save says it failed and leaves the file as it was.
chmod 0444 "$options"
before=$(md5sum <"$options")
click_switch 4  # 允许手工: off, not to be saved
box=$(save)
sleep 0.3
screenshot settings_not_saved.png
xdotool windowfocus --sync "$box" key Return
sleep 0.3
[ "$(md5sum <"$options")" = "$before" ] || { echo "the read-only config_p.ini was changed"; exit 1; }
expect_option 允许手工 1
[ "$failed" = 0 ] || exit 1
kill -0 "$last_pid"
echo "saved, and a read-only config_p.ini kept byte for byte"
