# Shared steps of the real-window tests: a private program folder, the sandbox on a free port,
# Corvanta pointed at it, and clean-up of every process the test started.
set -euo pipefail

corvanta_bin=$1
sandbox_bin=$2
artifacts=$3
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/corvanta-e2e-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
}

start_corvanta() {
  "$program" >>"$work/corvanta.out" 2>&1 &
  pids+=($!)
  last_pid=$!
}

# Waits until a window with exactly this title exists; prints its id.
wait_for_window() {
  local title=$1 id=""
  for _ in $(seq 150); do
    id=$(xdotool search --name "^${title}\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window titled '$title' appeared" >&2
  cat "$work/corvanta.out" >&2 || true
  return 1
}

screenshot() {
  import -window root "$artifacts/$1"
  echo "screenshot: $artifacts/$1"
}
