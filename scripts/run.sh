#!/usr/bin/env bash
# Installs what the project needs, builds the release configuration, starts the simulated peers on
# 127.0.0.1 and starts Corvanta against them in real windows.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "Corvanta needs a graphical display, and this session has none (DISPLAY is not set or cannot be opened)." >&2
  echo "Run it from a desktop session, or under a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

port=18080  # the release build's base_url points here
build/release/corvanta-sandbox --port "$port" &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

build/release/program/Corvanta
