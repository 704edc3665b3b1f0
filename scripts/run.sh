#!/usr/bin/env bash
# Installs what the project needs, builds the programs, starts the simulated peers on 127.0.0.1 and
# starts Corvanta against them in real windows. The development build is used because it lets
# CORVANTA_BASE_URL point the program at the simulated maker's server. Arguments go to the
# simulated peers (`scripts/run.sh --reconcile-mode paid`; `corvanta-sandbox --help` lists them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)" --target Corvanta corvanta-sandbox corvanta_pictures

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "Corvanta needs a graphical display, and this session has none (DISPLAY is not set or cannot be opened)." >&2
  echo "Run it from a desktop session, or under a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

log=$(mktemp)
# The captcha of the password page and the feedback board always shows this code here.
captcha_code=1234
maker_config=$(mktemp)
printf 'captcha_code=%s\n' "$captcha_code" >"$maker_config"
build/dev/corvanta-sandbox --port 0 --config "$maker_config" "$@" >"$log" 2>&1 &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null || true; rm -f "$log" "$maker_config"' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$log" >&2; echo "the simulated peers did not start" >&2; exit 1; }
echo "simulated maker's server on http://127.0.0.1:$port/ (shop account demo, password demo123, captcha code $captcha_code)"

CORVANTA_BASE_URL="http://127.0.0.1:$port/" \
CORVANTA_WECHAT_PUBLIC_API_BASE="http://127.0.0.1:$port/wechat-public/" \
CORVANTA_WECHAT_PAY_API_BASE="http://127.0.0.1:$port/wechat-pay/" \
  build/dev/program/Corvanta
