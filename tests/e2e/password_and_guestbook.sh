#!/usr/bin/env bash
# The shop's account pages in real windows: the password changed on the login window with the
# captcha shown, the sign-in with the new password, then the feedback board loaded, an entry
# posted and found among the shop's own.
source "$(dirname "$0")/e2e_lib.sh"

code=4821
printf 'captcha_code=%s\n' "$code" >"$work/maker.conf"
start_sandbox --config "$work/maker.conf"
start_corvanta
login=$(wait_for_window "Corvanta收银 V4.1")
sleep 0.5
xdotool windowfocus --sync "$login"

# The tab button 修改密码 (x 146, 120 wide; y 60, 38 high), then the page's boxes under the tabs
# (the page starts at y 98; the boxes at x 152, 200 wide, 24 high).
xdotool mousemove --window "$login" 206 79 click 1
sleep 0.4
type_into() {
  xdotool mousemove --window "$login" 250 "$1" click 1
  sleep 0.2
  xdotool type --delay 20 "$2"
}
type_into 118 "demo"
type_into 148 "demo123"
type_into 178 "new&pass+1"
type_into 208 "new&pass+1"
type_into 238 "$code"
sleep 0.5
screenshot password_page_captcha.png
xdotool mousemove --window "$login" 252 271 click 1
box=$(wait_for_window "成功")
sleep 0.3
screenshot password_changed.png
xdotool windowfocus --sync "$box" key Return
sleep 0.5

cashier=$(sign_in_to_cashier "new&pass+1")
sleep 0.5

# The feedback board: the tab 网友互动, then the page's controls (the page starts at 11, 122).
xdotool mousemove --window "$cashier" 792 78 click 1
sleep 1
screenshot guestbook_loaded.png
message="Hello+World & 100% sure"
xdotool mousemove --window "$cashier" 319 568 click 1
sleep 0.2
xdotool type --delay 20 "$message"
xdotool mousemove --window "$cashier" 712 582 click 1
sleep 0.5
xdotool type --delay 20 "$code"
screenshot guestbook_message_typed.png
xdotool mousemove --window "$cashier" 741 610 click 1
box=$(wait_for_window "提示")
sleep 0.3
screenshot guestbook_posted.png
xdotool windowfocus --sync "$box" key Return
sleep 0.3
xdotool mousemove --window "$cashier" 792 526 click 1
sleep 1
screenshot guestbook_own_entries.png

# What the maker's server keeps for the shop, as the program's own list would read it.
decoded=$(/usr/bin/python3 -c '
import sys, urllib.parse, urllib.request
body = urllib.request.urlopen(sys.argv[1] + "listguest_my.php?u_user=demo&count=10").read()
print(urllib.parse.unquote(body.decode("latin-1"), encoding="utf-8"))' "$CORVANTA_BASE_URL")
case "$decoded" in
  *"|$message|"*) ;;
  *) echo "the posted entry is not among the shop's own: $decoded"; exit 1 ;;
esac
kill -0 "$last_pid"
echo "password changed, signed in with it, entry posted and listed"
