#!/usr/bin/env bash
# What the till does with what it must not send, and with a maker's server out of reach, in real
# windows. The bill book's file is empty (an interrupted copy): the window's opening writes the
# book in its place. "1e9" typed into the amount is refused on screen, and the box is empty for the
# next amount once the message has given the keyboard back to it; an Enter in the scan box with nothing scanned is refused; the scanned payment is then
# booked. With the maker's server frozen (it takes connections and answers none), opening 网友互动
# says "数据获取失败" once the exchange times out, and the till stays; with the server answering
# again, the board loads.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
: >"$work/program/ldb/xx.mdb"

# Closes the message box titled $1 with a click on its confirm button (centred, 22 pixels above
# its lower edge), after a screenshot named $2.
close_message() {
  local box width height
  box=$(wait_for_window "$1")
  sleep 0.4
  screenshot "$2"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 22)) click 1
  for _ in $(seq 50); do find_window "$1" >/dev/null || return 0; sleep 0.1; done
  echo "the message box '$1' did not close" >&2
  return 1
}
# The text of the box holding the keyboard, selected and copied as a person would.
copied_text() {
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
  xdotool key End
}

start_sandbox
sandbox_pid=${pids[-1]}
# Long enough for any answer of the sandbox on a busy machine; what the frozen one costs.
export CORVANTA_HTTP_TOTAL_TIMEOUT_MS=8000
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
[ "$(head -c 15 "$work/program/ldb/xx.mdb")" = "SQLite format 3" ] ||
  { echo "the empty file was not made a bill book"; exit 1; }

enter_amount "$cashier" 1e9
close_message "提示" refused_amount.png
xdotool windowfocus --sync "$cashier"
typed=$(copied_text)
[ -z "$typed" ] || { echo "the amount box holds '$typed' after the message gave it the keyboard back"; exit 1; }
[ -z "$(bill_rows 1)" ] || { echo "a refused amount was booked"; exit 1; }

enter_amount "$cashier" 12.5
sleep 1
xdotool key Return  # the scan box has the focus, and nothing was scanned
close_message "提示" nothing_scanned.png
xdotool windowfocus --sync "$cashier"
sleep 0.3
scan_code 134567890123456789
expect_bill_rows "类型, 金额, 状态" "商户刷卡|12.5|成功" booked.png

# The maker's server stops answering; the feedback board's tab is opened.
kill -STOP "$sandbox_pid"
xdotool mousemove --window "$cashier" $((284 + 113 * 4 + 56)) 78 click 1
close_message "错误" board_unreachable.png
sleep 0.5
kill -0 "$last_pid" || { echo "the program ended"; exit 1; }
screenshot board_empty.png

# The server answers again: 查看全部留言 (96 x 24 at (631, 392) of the page, which sits at
# (11, 122)).
kill -CONT "$sandbox_pid"
xdotool mousemove --window "$cashier" $((11 + 631 + 48)) $((122 + 392 + 12)) click 1
sleep 1
screenshot board_loaded.png
kill -0 "$last_pid"
echo "refused on screen, booked in the rebuilt book, and the till stayed through the outage"
