# Shared steps of the real-window tests: a private program folder, the sandbox on a free port,
# Corvanta pointed at it, and clean-up of every process the test started.
set -euo pipefail
# Window titles are Chinese: the X tools read them only in a UTF-8 locale.
export LC_ALL=C.UTF-8

corvanta_bin=$1
sandbox_bin=$2
artifacts=$3
scanner_bin=${4:-}  # types a barcode as one burst (tests/support/scanner_burst.cpp)
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/corvanta-e2e-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  # A program stopped inside a modal loop may not answer TERM at once.
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A copy of the program folder, so the test's files never touch the build's.
cp -r "$(dirname "$corvanta_bin")" "$work/program"
program=$work/program/$(basename "$corvanta_bin")

start_sandbox() {
  "$sandbox_bin" --port 0 "$@" >"$work/sandbox.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "sandbox did not start"; cat "$work/sandbox.out"; exit 1; }
  export CORVANTA_BASE_URL="http://127.0.0.1:$port/"
  export CORVANTA_WECHAT_PUBLIC_API_BASE="http://127.0.0.1:$port/wechat-public/"
  export CORVANTA_WECHAT_PAY_API_BASE="http://127.0.0.1:$port/wechat-pay/"
}

start_corvanta() {
  "$program" >>"$work/corvanta.out" 2>&1 &
  pids+=($!)
  last_pid=$!
}

# The UTF-8 title of window $1 (xdotool reads only the legacy name, which garbles Chinese text).
window_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# The id of a shown window titled exactly $1.
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
    if [ "$(window_title "$id")" = "$1" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Waits until a window with exactly this title is shown; prints its id.
wait_for_window() {
  local title=$1 id=""
  for _ in $(seq 300); do
    id=$(find_window "$title" || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window titled '$title' appeared" >&2
  cat "$work/corvanta.out" >&2 || true
  return 1
}

# Runs a command until it succeeds, for $1 seconds at most.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

screenshot() {
  import -window root "$artifacts/$1"
  echo "screenshot: $artifacts/$1"
}

# Signs demo in through the login window (with password $1, demo123 when not given) and answers
# the messages on the way; prints the cashier window's id. Without a print system the printer list
# cannot be read, and the platform's message says so before the cashier window shows.
sign_in_to_cashier() {
  local login box cashier="" notice password=${1:-demo123}
  login=$(wait_for_window "Corvanta收银 V4.1")
  sleep 0.5
  xdotool windowfocus --sync "$login"
  xdotool mousemove --window "$login" 250 134 click 1 type --delay 20 "demo"
  xdotool mousemove --window "$login" 250 168 click 1 type --delay 20 "$password"
  screenshot sign_in_typed.png >&2
  xdotool key Return
  box=$(wait_for_window "友情提醒")
  sleep 0.3
  screenshot sign_in_welcome.png >&2
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 300); do
    cashier=$(find_window "Corvanta收银4.1" || true)
    [ -n "$cashier" ] && break
    if notice=$(find_window "信息："); then
      screenshot no_print_system.png >&2
      xdotool windowfocus --sync "$notice" key Return
    fi
    sleep 0.1
  done
  [ -n "$cashier" ] || { echo "the cashier window did not open" >&2; cat "$work/corvanta.out" >&2; return 1; }
  echo "$cashier"
}

# Types amount $2 and Enter into the cashier window $1 (the amount box has the focus when it opens).
enter_amount() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 60 "$2"
  xdotool key Return
}

# A barcode scanner: the code $1, then its carriage return, in one burst at the X server.
scan_code() {
  "$scanner_bin" "$1"$'\r'
}

# Places on the cashier window $cashier: the tab buttons at y 78, a payment page's controls from
# 11, 122 (the same on the WeChat and the Alipay page).
click_at() { xdotool mousemove --window "$cashier" "$1" "$2" click 1; }
alipay_tab() { click_at 453 78; }
amount_box() { click_at 420 160; }
order_box() { click_at 350 390; }
refund_button() { click_at 520 390; }
# On the Alipay page in customer-scans mode: amount $1 typed and Enter, so that its QR payment starts.
alipay_qr_payment_of() {
  alipay_tab
  sleep 0.6
  click_at 400 358  # 顾客扫码
  sleep 0.3
  amount_box
  sleep 0.2
  xdotool type --delay 60 "$1"
  xdotool key Return
}

# Clicks the confirm button of message box $1: centred, 22 pixels above its bottom edge.
confirm_box() {
  local w h
  read -r w h < <(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  xdotool mousemove --window "$1" $((w / 2)) $((h - 22)) click 1
}

# The rows of the program copy's bill book: columns $1 of each, "a|b" a line; empty while there is none.
bill_rows() {
  sqlite3 "file:$work/program/ldb/xx.mdb?mode=ro" "SELECT $1 FROM local_bill" 2>/dev/null || true
}
book_has_rows() { [ -n "$(bill_rows 1)" ]; }

# Corvanta and Lundrel start each other, so their processes are found by what they run: any
# process whose program lies in the test's folder ends with the test (trap it on EXIT).
end_program_folder_processes() {
  local exe
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null || true)
    case "$exe" in "$work"/*) pids+=("${proc#/proc/}") ;; esac
  done
  cleanup
}

# Serves the package folder $work/package, signed with the sandbox's test key, as version 4.2 with
# a forced update, and gives Corvanta (and the Lundrel it starts) the key; more sandbox options
# in "$@".
offer_signed_update() {
  printf 'version=4.2\nupdate_mode=1\n' >"$work/maker.conf"
  start_sandbox --config "$work/maker.conf" --update-package "$work/package" \
    --package-signature test-key "$@"
  CORVANTA_UPDATE_PUBLIC_KEY=$(sed -n 's/^update package signed; test public key //p' "$work/sandbox.out")
  [ -n "$CORVANTA_UPDATE_PUBLIC_KEY" ] || { echo "the sandbox printed no public key"; exit 1; }
  export CORVANTA_UPDATE_PUBLIC_KEY
}

# Waits up to 10 s for the bill book's rows, then compares columns $1 of them with $2; on a
# difference takes screenshot $3 and fails.
expect_bill_rows() {
  wait_until 10 book_has_rows || true
  local rows
  rows=$(bill_rows "$1")
  echo "bill rows: $rows"
  [ "$rows" = "$2" ] || { screenshot "$3"; echo "expected the bill rows: $2"; return 1; }
}
